// Long outputs in the multibyte locales where a trail byte may look like a lead byte
// (GBK, Big5, EUC): past the cap the kept start and end are cut on character boundaries,
// with and without line breaks, on both streams, and through a stop; and in every
// multibyte codeset glibc can make a locale in, random text cut anywhere. The editor reads
// the locale's codeset once per process, so this program makes the locales with localedef
// (once, in the build folder) and runs itself again in each of them.
#include "character_cuts.h"
#include "child_run.h"
#include "kept_output.h"
#include "kept_output_checks.h"
#include "stopped_printer.h"
#include "locale_text.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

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
// of three bytes (EUC-JP's 8F rows, whose row bytes A9-AF lead nothing: "é" is 8F AB B1),
// a half-width kana (EUC-JP's 8E), one of four (GB18030, where a digit is its second byte;
// EUC-TW's 8E A2 plane, "乂"), one of EUC-TW's lead A7, which has three ("亠").
QList<QByteArray> multibyte_characters() {
    QList<QByteArray> found;
    for (const QString &c : {u"\u4e2d"_s, u"\u4e02"_s, u"\u4e00"_s, u"\uff71"_s, u"\U0001F600"_s,
                             u"\u00e9"_s, u"\u4e42"_s, u"\u4ea0"_s}) {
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

// The multibyte codesets glibc has a character map for: each one whose map says a
// character may take more than one byte. Those the issue of long outputs was found in are
// named too, so that one the system lacks is said to be missing.
QStringList multibyte_codesets() {
    QStringList codesets{u"GBK"_s,    u"GB18030"_s, u"BIG5"_s,   u"BIG5-HKSCS"_s, u"EUC-JP"_s,
                         u"EUC-JP-MS"_s, u"EUC-JISX0213"_s, u"EUC-KR"_s, u"EUC-TW"_s,
                         u"JOHAB"_s,  u"SHIFT_JIS"_s, u"WINDOWS-31J"_s};
    const QDir maps(u"/usr/share/i18n/charmaps"_s);
    QStringList files;
    for (const QString &name : maps.entryList(QDir::Files)) files << maps.filePath(name);
    QProcess grep;
    grep.start(u"zgrep"_s, QStringList{u"-H"_s, u"-m1"_s, u"^<mb_cur_max>"_s} + files);
    grep.waitForFinished(60000);
    // Lines such as "/usr/share/i18n/charmaps/GBK.gz:<mb_cur_max> 2".
    for (const QByteArray &line : grep.readAllStandardOutput().split('\n')) {
        const qsizetype colon = line.lastIndexOf(":<mb_cur_max>");
        if (colon < 0 || line.sliced(colon + 13).trimmed().toInt() < 2) continue;
        const QString codeset =
            QFileInfo(QString::fromLocal8Bit(line.first(colon))).fileName().remove(u".gz"_s);
        if (!codesets.contains(codeset)) codesets << codeset;
    }
    return codesets;
}

// The locales "C.<codeset>", made by localedef in the build folder once and kept there for
// the next run, all at the same time. A codeset that glibc cannot make a locale in is said
// so, with localedef's reason, and left out.
QStringList made_locales(const QStringList &codesets, QString &folder) {
    folder = QCoreApplication::applicationDirPath() + u"/made-locales"_s;
    QDir().mkpath(folder);
    const auto ready = [&](const QString &name) { return QFile::exists(folder + u'/' + name + u"/LC_CTYPE"_s); };
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> making;
    for (const QString &codeset : codesets) {
        const QString name = u"C."_s + codeset;
        if (ready(name)) continue;
        auto localedef = std::make_unique<QProcess>();
        localedef->setProcessChannelMode(QProcess::MergedChannels);
        // Made under a name of its own and then renamed: a run cut short leaves no half.
        const QString part = u"%1/%2.part%3"_s.arg(folder, name).arg(QCoreApplication::applicationPid());
        localedef->start(u"localedef"_s, {u"-i"_s, u"C"_s, u"-f"_s, codeset, part});
        making.emplace_back(part, std::move(localedef));
    }
    for (auto &[part, localedef] : making) {
        localedef->waitForFinished(300000);
        const QString name = QFileInfo(part).completeBaseName();
        if (QFile::exists(part + u"/LC_CTYPE"_s)) QDir().rename(part, folder + u'/' + name);
        else QDir(part).removeRecursively();
        if (ready(name)) continue;
        QByteArray why = localedef->readAll();
        for (const QByteArray &line : why.split('\n'))
            if (line.startsWith("[error]")) {
                why = line;  // the first error says it
                break;
            }
        qInfo("glibc cannot make a locale in %s: %s", qPrintable(name.sliced(2)), why.trimmed().constData());
    }
    QStringList made;
    for (const QString &codeset : codesets)
        if (ready(u"C."_s + codeset)) made << codeset;
    return made;
}

// This program again, in each made locale at once (as many at a time as there are
// cores), running those of its functions; fails with the output of the first that fails.
void run_in_locales(const QString &folder, const QStringList &codesets, const QStringList &functions) {
    const qsizetype at_once = std::max(1, QThread::idealThreadCount());
    for (qsizetype first = 0; first < codesets.size(); first += at_once) {
        std::vector<std::pair<QString, std::unique_ptr<QProcess>>> running;
        for (const QString &codeset : codesets.mid(first, at_once)) {
            auto self = std::make_unique<QProcess>();
            self->setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"LOCPATH"_s, folder);
            env.insert(u"LC_ALL"_s, u"C."_s + codeset);
            env.insert(QString::fromLatin1(in_locale_variable), codeset);
            self->setProcessEnvironment(env);
            self->start(QCoreApplication::applicationFilePath(), functions);
            running.emplace_back(codeset, std::move(self));
        }
        for (auto &[codeset, self] : running) {
            QVERIFY(self->waitForFinished(900000));
            const QByteArray output = self->readAll();
            QVERIFY2(self->exitStatus() == QProcess::NormalExit && self->exitCode() == 0,
                     (codeset.toLatin1() + ":\n" + output.right(6000)).constData());
        }
    }
}

// Characters drawn at random from the whole of the locale's codeset, byte by byte: each
// byte one that finishes a character the decoder takes as begun, or continues it, either
// as likely, so that four-byte characters come as often as two-byte ones. The first byte
// comes from a kind of character taken evenly (one byte, or a lead of each length), so
// that EUC-JP's one lead of three bytes, 8F, leads a third of its characters. A beginning
// that no byte finishes (EUC-JP takes 8F A9 as begun, but that row is empty) is drawn anew.
class CharacterDraw {
public:
    explicit CharacterDraw(QRandomGenerator &random) : random_(random) {
        QMap<qsizetype, QByteArray> by_length;
        for (int b = 0; b < 256; ++b) {
            const QByteArray first(1, char(b));
            if (const Status status = status_of(first); status == Status::whole) by_length[1] += first;
            else if (status == Status::begun)
                if (const std::optional<QByteArray> c = finish(first)) by_length[c->size()] += first;
        }
        for (const QByteArray &firsts : by_length) kinds_ << firsts;
    }

    QByteArray draw() {
        for (;;) {
            const QByteArray &firsts = kinds_[random_.bounded(int(kinds_.size()))];
            if (std::optional<QByteArray> c = finish(QByteArray(1, firsts[random_.bounded(int(firsts.size()))])))
                return *c;
        }
    }

private:
    enum class Status { whole, begun, neither };

    static Status status_of(const QByteArray &bytes) {
        if (from_locale_encoding(bytes, false)) return Status::whole;
        const std::optional<QString> part = from_locale_encoding(bytes, true);
        return part && part->isEmpty() && bytes.size() < 6 ? Status::begun : Status::neither;
    }

    // Each byte from a sample of the bytes that may come next (all of them where the
    // sample has none: EUC-TW's A7 has three trails), those that finish the character and
    // those that continue it taken as likely. A beginning that nothing finishes is left
    // for another from the same start.
    std::optional<QByteArray> finish(const QByteArray &start) {
        while (!dead_.contains(start)) {
            QByteArray begun = start;
            while (status_of(begun) == Status::begun) {
                QList<QByteArray> found[2];  // whole, begun
                const auto ask = [&](int byte) {
                    const QByteArray next = begun + char(byte);
                    if (dead_.contains(next)) return;
                    if (const Status status = status_of(next); status != Status::neither)
                        found[status == Status::whole ? 0 : 1] << next;
                };
                for (int tries = 0; tries < 64; ++tries) ask(random_.bounded(256));
                if (found[0].isEmpty() && found[1].isEmpty())
                    for (int byte = 0; byte < 256; ++byte) ask(byte);
                if (found[0].isEmpty() && found[1].isEmpty()) break;
                const QList<QByteArray> &from =
                    found[found[0].isEmpty() ? 1 : found[1].isEmpty() ? 0 : random_.bounded(2)];
                begun = from[random_.bounded(int(from.size()))];
            }
            if (status_of(begun) == Status::whole) return begun;
            dead_.insert(begun);
        }
        return std::nullopt;
    }

    QRandomGenerator &random_;
    QList<QByteArray> kinds_;  // first bytes: of the one-byte characters, of each length
    QSet<QByteArray> dead_;    // beginnings no byte finishes
};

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
    void every_multibyte_codeset();
    void cuts_match_the_codeset();
};

// The rows below, once in each locale.
void TestMultibyteOutput::in_each_locale() {
    if (in_made_locale()) QSKIP("already in a made locale");
    QString folder;
    const QStringList wanted{u"GBK"_s, u"BIG5"_s, u"EUC-JP"_s, u"EUC-JP-MS"_s, u"EUC-TW"_s};
    const QStringList made = made_locales(wanted, folder);
    QCOMPARE(made, wanted);
    run_in_locales(folder, made, {u"cuts_follow_the_stream"_s, u"long_output_kept"_s, u"printer_stopped"_s});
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
            for (const char *prefix : {"x", "xy", "xyz"})
                for (const qint64 size : {kept_output_cap + 1000, kept_output_cap + 1001}) {
                    // Three prefixes put the cuts at every byte of a character of three
                    // or four; two do for two.
                    if (qstrlen(prefix) == 3 && character.size() == 2) continue;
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
    const CharacterCuts &cuts = CharacterCuts::of(output_decoders().front());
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

// The differential rows below, in a locale of each multibyte codeset glibc can make.
void TestMultibyteOutput::every_multibyte_codeset() {
    if (in_made_locale()) QSKIP("already in a made locale");
    QString folder;
    const QStringList made = made_locales(multibyte_codesets(), folder);
    QVERIFY(made.contains(u"EUC-TW"_s));
    run_in_locales(folder, made, {u"cuts_match_the_codeset"_s});
}

// Random text drawn from the whole codeset, kept past a small cap and given in random
// pieces, empty ones and ones longer than the kept end among them: after each piece the
// walk knows where the next character begins and the last whole one ends, the kept start
// ends and the kept end begins at the boundaries next to the cap, and the kept output reads
// as the whole stream decoded at once does there.
void TestMultibyteOutput::cuts_match_the_codeset() {
    if (!in_made_locale()) QSKIP("run by every_multibyte_codeset");
    QCOMPARE(environment_codeset(), qEnvironmentVariable(in_locale_variable));
    const Decoder decode = output_decoders().front();
    const CharacterCuts &cuts = CharacterCuts::of(decode);
    QRandomGenerator random(36);
    CharacterDraw draw(random);
    QList<QByteArray> characters;
    while (characters.size() < 2000) characters << draw.draw();
    for (int round = 0; round < 1500; ++round) {
        // Now and then mostly characters of more than one byte, or a few again and again.
        const int kind = random.bounded(3);
        QList<QByteArray> pool = characters;
        if (kind == 2) pool = {characters[random.bounded(2000)], characters[random.bounded(2000)]};
        QByteArray text;
        QList<bool> starts;
        QList<qsizetype> at_character;  // by byte: how many characters came before it
        QString whole_of_characters;
        for (const qsizetype size = 20 + random.bounded(400); text.size() < size;) {
            const QByteArray &c = pool[random.bounded(int(pool.size()))];
            if (kind == 1 && c.size() == 1 && random.bounded(8)) continue;
            for (qsizetype i = 0; i < c.size(); ++i) {
                starts.append(i == 0);
                at_character.append(whole_of_characters.size());
            }
            whole_of_characters += *decode(c, false);
            text += c;
        }
        starts.append(true);
        at_character.append(whole_of_characters.size());
        const std::optional<QString> whole = decode(text, false);
        QVERIFY(whole);
        // Characters that decode on their own as they do in the stream (not so where a
        // mark combines with the letter before it, as in TCVN5712-1).
        const bool apart = *whole == whole_of_characters;

        const qsizetype head = 1 + random.bounded(40), tail = 1 + random.bounded(40);
        KeptOutput kept(head, tail);
        CharacterCuts::Scan at = 0;
        for (qsizetype done = 0; done < text.size();) {
            const qsizetype n = std::min<qsizetype>(random.bounded(2 * tail + 10), text.size() - done);
            const QByteArrayView piece = QByteArrayView(text).sliced(done, n);
            at = cuts.scan(at, piece);
            kept.append(piece);
            done += n;
            qsizetype next = done, last = done;
            while (!starts[next]) ++next;
            while (!starts[last]) --last;
            if (cuts.cut_at_start(at, QByteArrayView(text).sliced(done)) != next - done ||
                cuts.cut_at_end(QByteArrayView(text).first(done)) != done - last)
                QFAIL((text.first(done).toHex(' ') + " | " + text.sliced(done).toHex(' ')).constData());
        }

        QByteArray expected = text;
        QString expected_text = *whole;
        if (text.size() > head + tail) {
            qsizetype head_end = head, tail_from = text.size() - tail;
            while (!starts[head_end]) --head_end;
            while (!starts[tail_from]) ++tail_from;
            const QByteArray line = not_shown_line(tail_from - head_end);
            expected = kept_start_and_end(text, head_end, tail_from, line);
            const QString between = QString::fromLatin1(expected.sliced(head_end, expected.size() - head_end - (text.size() - tail_from)));
            expected_text = apart ? whole->first(at_character[head_end]) + between + whole->sliced(at_character[tail_from])
                                  : *decode(text.first(head_end), false) + between + *decode(text.sliced(tail_from), false);
        }
        const QByteArray got = kept.take(false);
        if (got != expected || decode(got, false) != expected_text)
            QFAIL(("head " + QByteArray::number(head) + ", tail " + QByteArray::number(tail) + ": " +
                   text.toHex(' ') + "\nkept: " + got.toHex(' '))
                      .constData());
    }
}

QTEST_GUILESS_MAIN(TestMultibyteOutput)
#include "test_multibyte_output.moc"
