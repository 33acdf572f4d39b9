// The reference for start-up and memory: the least a Qt Widgets program does to show
// one empty window, as large as the editor's. With --text the window also shows one
// line of text, which tells what showing any text at all costs.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[]) {
    const bool with_text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1400, 1100);
    if (with_text) (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Hello, world!")));
    window.show();
    return app.exec();
}
