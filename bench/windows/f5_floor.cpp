// The floor for F5 on Windows: the least a Qt Widgets program does to compile and run a
// C program on a key and show what it printed. On F5 it writes the source, starts gcc
// and then the program with CreateProcessW, both output streams on pipes and no console
// window, reads both streams, waits, and shows the output in a message box titled
// "RAVO-run", as the editor does.
//
//   f5_floor.exe GCC SCRATCH_FOLDER
//
// gcc gets its full path as its first argument, where it looks for its own parts.
// One thread: the streams are read one after the other, standard output first, which is
// enough for the few bytes a hello world and a clean compile write.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr char hello[] = "#include <stdio.h>\nint main(void){printf(\"hello\\n\");return 0;}";

QByteArray read_to_end(HANDLE pipe) {
    QByteArray bytes;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    return bytes;
}

struct Run {
    DWORD status = 1;
    QByteArray out, err;
};

Run run(const QString &program, const QString &command_line) {
    Run result;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    ::CreatePipe(&out_read, &out_write, &inheritable, 0);
    ::CreatePipe(&err_read, &err_write, &inheritable, 0);
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION info{};
    std::wstring app = program.toStdWString(), line = command_line.toStdWString();
    const bool started = ::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    if (started) {
        result.out = read_to_end(out_read);
        result.err = read_to_end(err_read);
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ::GetExitCodeProcess(info.hProcess, &result.status);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    return result;
}

class Floor : public QWidget {
public:
    Floor(const QString &gcc, const QString &folder) : gcc_(gcc), folder_(folder) {
        setWindowTitle(QStringLiteral("F5 floor"));
        resize(1400, 1100);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_F5) f5();
    }

private:
    void f5() {
        const QString source = folder_ + QStringLiteral("\\floor.c");
        const QString program = folder_ + QStringLiteral("\\floor.exe");
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
        file.write(hello);
        file.close();
        const Run gcc = run(gcc_, QStringLiteral("\"%1\" \"%2\" -o \"%3\"").arg(gcc_, source, program));
        const Run built = gcc.status == 0 ? run(program, QStringLiteral("floor")) : gcc;
        if (built.status != 0)
            std::fprintf(stderr, "f5_floor: status %lu: %s\n", built.status, built.err.constData());
        QMessageBox::information(this, QStringLiteral("RAVO-run"),
                                 QString::fromLocal8Bit(built.status == 0 ? built.out : built.err));
        QFile::remove(source);
        QFile::remove(program);
    }

    QString gcc_, folder_;
};

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    Floor floor(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    floor.show();
    return app.exec();
}
