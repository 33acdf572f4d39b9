// Long outputs in the multibyte locales where a trail byte may look like a lead byte
// (GBK, Big5, EUC-JP): past the cap the kept start and end are cut on character
// boundaries, with and without line breaks, on both streams, and through a stop. The
// editor reads the locale's codeset once per process, so this program makes the locales
// with localedef in a folder of its own and runs itself again in each of them.
#include "character_cuts.h"
#include "child_run.h"
#include "kept_output.h"
#include "kept_output_checks.h"
#include "stopped_printer.h"
#include "locale_text.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <langinfo.h>
#include <locale.h>

using namespace Qt::StringLiterals;

namespace {

// Set to the codeset that the run in a made locale is in.
const char *const in_locale_variable = "RAVO_TEST_MULTIBYTE";

bool in_made_locale() { return qEnvironmentVariableIsSet(in_locale_variable); }

QString environment_codeset() {
    const locale_t chosen = ::newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (chosen == locale_t(0)) return {};
    const QString name = QString::fromLatin1(::nl_langinfo_l(CODESET, chosen));
    ::freelocale(chosen);
    return name;
}

// The characters of a few kinds that the locale's codeset has in two bytes or more: one
// whose trail byte lies in ASCII's range ("丂" is 81 40 in GBK, "一" A4 40 in Big5), one
// of three bytes (EUC-JP's 8F rows), a half-width kana (EUC-JP's 8E), one of four
// (GB18030, where a digit is its second byte).
QList<QByteArray> multibyte_characters() {
    QList<QByteArray> found;
    for (const QString &c : {u"\u4e2d"_s, u"\u4e02"_s, u"\u4e00"_s, u"\uff71"_s, u"\U0001F600"_s}) {
        const std::optional<QByteArray> bytes = to_locale_encoding(c);
        if (bytes && bytes->size() >= 2 && !found.contains(*bytes)) found.append(*bytes);
    }
    return found;
}

bool write_file(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// bytes as a C string literal.
QString c_literal(const QByteArray &bytes) {
    QString literal = u"\""_s;
    for (const char b : bytes) literal += QStringLiteral("\\x%1").arg(uint(uchar(b)), 2, 16, QChar(u'0'));
    return literal + u'"';
}

}  // namespace

class TestMultibyteOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { forbid_core_files(); }
    void in_each_locale();
    void long_output_kept_data();
    void long_output_kept();
    void printer_stopped_data();
    void printer_stopped();
    void cuts_follow_the_stream();
};

// The rows below, once in each locale.
void TestMultibyteOutput::in_each_locale() {
    if (in_made_locale()) QSKIP("already in a made locale");
    QTemporaryDir locales;
    QVERIFY(locales.isValid());
    const struct {
        const char *name, *source, *codeset;
    } made[] = {{"zh_CN.GBK", "zh_CN", "GBK"}, {"zh_TW.BIG5", "zh_TW", "BIG5"},
                {"ja_JP.EUC-JP", "ja_JP", "EUC-JP"}};
    for (const auto &m : made) {
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        localedef.start(u"localedef"_s, {u"-i"_s, QString::fromLatin1(m.source), u"-f"_s,
                                          QString::fromLatin1(m.codeset), locales.filePath(QString::fromLatin1(m.name))});
        QVERIFY(localedef.waitForFinished(120000));

        QProcess self;
        self.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LOCPATH"_s, locales.path());
        env.insert(u"LC_ALL"_s, QString::fromLatin1(m.name));
        env.insert(QString::fromLatin1(in_locale_variable), QString::fromLatin1(m.codeset));
        self.setProcessEnvironment(env);
        self.start(QCoreApplication::applicationFilePath(),
                   {u"cuts_follow_the_stream"_s, u"long_output_kept"_s, u"printer_stopped"_s});
        QVERIFY(self.waitForFinished(600000));
        const QByteArray output = self.readAll();
        QVERIFY2(self.exitStatus() == QProcess::NormalExit && self.exitCode() == 0,
                 (m.name + QByteArray(":\n") + output.right(6000)).constData());
    }
}

void TestMultibyteOutput::long_output_kept_data() {
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("per_line");   // characters to a line; 0: no line breaks
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("stream");
    if (!in_made_locale()) {
        QTest::newRow("outside a made locale") << QByteArray() << 0 << QByteArray() << qint64(0) << QString();
        return;
    }
    int row = 0;
    for (const QByteArray &character : multibyte_characters())
        for (const int per_line : {0, 100})
            for (const char *prefix : {"x", "xy"})
                for (const qint64 size : {kept_output_cap + 1000, kept_output_cap + 1001}) {
                    const char *stream = row++ % 2 ? "stderr" : "stdout";
                    QTest::addRow("%s, %s, after %s, %lld bytes, %s", character.toHex(' ').constData(),
                                  per_line ? "lines of 100" : "no line breaks", prefix, size, stream)
                        << character << per_line << QByteArray(prefix) << size << QString::fromLatin1(stream);
                }
}

// The stream as a program writes it, through cat; then read as text in the locale.
void TestMultibyteOutput::long_output_kept() {
    QFETCH(QByteArray, character);
    QFETCH(int, per_line);
    QFETCH(QByteArray, prefix);
    QFETCH(qint64, size);
    QFETCH(QString, stream);
    if (!in_made_locale()) QSKIP("run by in_each_locale");
    QCOMPARE(environment_codeset(), qEnvironmentVariable(in_locale_variable));
    RepeatedText text = RepeatedText::of(prefix, character, per_line);
    text.end_whole(size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"data"_s);
    QVERIFY(write_file(path, text.bytes(0, size)));

    const QString command = stream == u"stdout" ? u"cat \"$1\""_s : u"cat \"$1\" >&2"_s;
    ChildResult result = run_child({u"sh"_s, u"-c"_s, command, u"sh"_s, path});

    QVERIFY(result.succeeded());
    const QByteArray expected = text.kept(size);
    const QByteArray &kept = stream == u"stdout" ? result.out : result.err;
    QVERIFY((stream == u"stdout" ? result.err : result.out).isEmpty());
    QCOMPARE(kept.size(), expected.size());
    QVERIFY(kept == expected);
    const ChildTexts texts = read_texts(result, u"cat"_s);
    QVERIFY2(!texts.failure, qPrintable(texts.failure.value_or(QString())));
}

void TestMultibyteOutput::printer_stopped_data() {
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("per_line");
    QTest::addColumn<QString>("stream");
    if (!in_made_locale()) {
        QTest::newRow("outside a made locale") << QByteArray() << 0 << QString();
        return;
    }
    const QByteArray character = multibyte_characters().value(0);
    for (const int per_line : {0, 100})
        for (const char *stream : {"stdout", "stderr"})
            QTest::addRow("%s, %s, %s", character.toHex(' ').constData(),
                          per_line ? "lines of 100" : "no line breaks", stream)
                << character << per_line << QString::fromLatin1(stream);
}

// "x", then the character without end, stopped well past the cap: the start, the line
// and the end, each whole characters, and the output text in the locale.
void TestMultibyteOutput::printer_stopped() {
    QFETCH(QByteArray, character);
    QFETCH(int, per_line);
    QFETCH(QString, stream);
    if (!in_made_locale()) QSKIP("run by in_each_locale");
    const RepeatedText text = RepeatedText::of("x", character, per_line);
    std::optional<ChildResult> result = run_stopped_printer(
        stream, u"\"x\""_s, c_literal(text.unit), 21000000 / text.unit.size());
    QVERIFY(result);
    QVERIFY(result->stopped);
    const QByteArray &kept = stream == u"stdout" ? result->out : result->err;
    const QString why = text.why_not_kept_stopped(kept);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const ChildTexts texts = read_texts(*result, u"the printer"_s);
    QVERIFY2(!texts.failure, qPrintable(texts.failure.value_or(QString())));
}

// Random text of the locale's characters and of ASCII, digits among it (GB18030's
// four-byte characters hold digits), gone over in random pieces as a pipe gives them:
// after each piece the walk knows how far the next character is, and where the last
// whole one ends, as the text's own make-up says.
void TestMultibyteOutput::cuts_follow_the_stream() {
    if (!in_made_locale()) QSKIP("run by in_each_locale");
    const CharacterCuts &cuts = CharacterCuts::of(output_decoders(false).front());
    QVERIFY(cuts.follows_stream());
    QList<QByteArray> pieces{"a", "1", "\n", "@"};
    pieces += multibyte_characters();
    QRandomGenerator random(30);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        QList<bool> starts;
        const bool mostly_first = random.bounded(2);  // long runs of one character
        while (text.size() < 300) {
            const QByteArray &piece =
                mostly_first && random.bounded(8) ? pieces[4] : pieces[random.bounded(int(pieces.size()))];
            for (qsizetype i = 0; i < piece.size(); ++i) starts.append(i == 0);
            text += piece;
        }
        starts.append(true);
        CharacterCuts::Scan at = 0;
        for (qsizetype done = 0; done < text.size();) {
            const qsizetype n = std::min<qsizetype>(1 + random.bounded(50), text.size() - done);
            at = cuts.scan(at, QByteArrayView(text).sliced(done, n));
            done += n;
            qsizetype next = done, last = done;
            while (!starts[next]) ++next;
            while (!starts[last]) --last;
            const QByteArray where = text.first(done).toHex(' ') + " | " + text.sliced(done).toHex(' ');
            QVERIFY2(cuts.cut_at_start(at, QByteArrayView(text).sliced(done)) == next - done, where.constData());
            QVERIFY2(cuts.cut_at_end(QByteArrayView(text).first(done)) == done - last, where.constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestMultibyteOutput)
#include "test_multibyte_output.moc"
