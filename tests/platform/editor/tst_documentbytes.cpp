// The bytes saved from a document, read from Qt's pieces, against the paragraphs' own texts as
// the public API gives them. Edits, undo and redo scatter the pieces over Qt's buffer. A save
// reads them a buffer at a time: cut at every place, they are still the same bytes.
#include "platform/editor/DocumentBytes.h"
#include "platform/qtinternals/QtInternals.h"
#include "support/QtPrivateBuild.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <random>

namespace {

// Checks that the bytes made from a QTextDocument are the same whichever way they are read: in one
// go, through a stream with buffers of a chosen size, or in batches of texts encoded apart.
// streamed and inBatches drive the two stream ways to their end and, when a size rule is broken,
// return a short text naming the breach, so that the caller's comparison fails with that text in
// its message. Two tests compare with bytes written out in their rows, the third with
// documentBytesByParagraphs after each random edit.
QString printable(const std::string &bytes)
{
    // Percent encoding leaves only ASCII, so the Latin-1 step loses nothing: a line break shows as
    // %0D%0A and the byte 0x80 as %80. The space is excluded to keep words readable.
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toPercentEncoding(" "));
}

// The bytes as a save reads them, in buffers of room bytes.
QByteArray streamed(const QTextDocument &document, DocumentByteStream::Source source,
                    std::size_t room)
{
    DocumentByteStream stream(document, source);
    QByteArray bytes;
    std::string buffer(room, '#');
    for (int reads = 0;; ++reads) {
        const std::size_t count = stream.read(buffer.data(), room);
        // Zero ends the stream. A count above room must return before the append below, which
        // would otherwise read past the end of buffer.
        if (count == 0 || count > room)
            return count > room ? QByteArray("more than the room") : bytes;
        // Each read but the last fills the buffer: a save writes whole buffers.
        if (reads > 0 && bytes.size() % qsizetype(room) != 0)
            return QByteArray("a buffer left short");
        // The check above looks at what earlier reads left, so a short read passes only if nothing
        // follows it. With room 4, ten bytes come as 4, 4 and 2, then 0; reads of 4, 2 and 4 are
        // caught at the third.
        bytes.append(buffer.data(), qsizetype(count));
    }
}

// The same bytes through Qt's public API, paragraph by paragraph, in one buffer: as the program
// reads them on a Qt whose pieces it does not know.
std::string documentBytesByParagraphs(const QTextDocument &document)
{
    return streamed(document, DocumentByteStream::Source::Paragraphs,
                    documentByteLength(document) + 1)
        .toStdString();
}

// The bytes as a save on several threads makes them: texts of about characters taken at a
// time, each encoded apart into a buffer with room for two bytes a character and 16 more.
QByteArray inBatches(const QTextDocument &document, std::size_t characters)
{
    DocumentByteStream stream(document);
    QByteArray bytes;
    // An empty vector, not an empty text, marks the end. The views are encoded before the next
    // call to takeTexts.
    for (std::vector<std::u16string_view> texts = stream.takeTexts(characters); !texts.empty();
         texts = stream.takeTexts(characters)) {
        std::size_t length = 0;
        for (const std::u16string_view text : texts)
            length += text.size();
        // More than the halves of a pair beyond what was asked for is taken too much.
        if (length > characters + 1)
            return QByteArray("more than asked for");
        // A line break is one character but two bytes, the most a character may need: "\n\n" has
        // length 2 and gives 4 bytes, in a buffer of 20. The size check below leaves out the 16
        // spare bytes, so a result that runs into them fails too.
        std::string buffer(2 * length + 16, '#');
        const std::size_t size = encodeTexts(texts, buffer.data());
        if (size > 2 * length)
            return QByteArray("more than the room");
        bytes.append(buffer.data(), qsizetype(size));
    }
    return bytes;
}

} // namespace

class DocumentBytesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row inserts its pieces one after another at the given positions (-1: at the end).
    void piecesGiveTheParagraphs_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QStringList{} << QList<int>{} << QByteArray("");
        QTest::newRow("one line") << QStringList{"Brief"} << QList<int>{-1} << QByteArray("Brief");
        QTest::newRow("line break at the end")
            << QStringList{"Brief\n"} << QList<int>{-1} << QByteArray("Brief\r\n");
        QTest::newRow("only line breaks")
            << QStringList{"\n\n", "\n"} << QList<int>{-1, 0} << QByteArray("\r\n\r\n\r\n");
        QTest::newRow("insert inside a piece")
            << QStringList{"Hallo Welt", "schöne "} << QList<int>{-1, 6}
            << QByteArray("Hallo sch\xF6ne Welt");
        QTest::newRow("break inserted inside a piece")
            << QStringList{"AnfangEnde", "\n"} << QList<int>{-1, 6} << QByteArray("Anfang\r\nEnde");
        QTest::newRow("outside the code page")
            << QStringList{QString::fromUtf8("€ ą")} << QList<int>{-1} << QByteArray("\x80 ?");
        QTest::newRow("character beyond 16 bits in one piece")
            << QStringList{QString::fromUtf8("a😀b")} << QList<int>{-1} << QByteArray("a?b");
        // The halves are inserted apart, so that the document keeps them in separate pieces.
        QTest::newRow("character beyond 16 bits over two pieces")
            << QStringList{QStringLiteral("ab"), QString(QChar(0xDE00)), QString(QChar(0xD83D))}
            << QList<int>{-1, 1, 1} << QByteArray("a?b");
        QTest::newRow("lone halves")
            << QStringList{QString(QChar(0xDE00)), QString(QChar(0xD83D)), QStringLiteral("\n")}
            << QList<int>{-1, -1, 1} << QByteArray("?\r\n?");
        QTest::newRow("lone first half before a pair over two pieces")
            << QStringList{QString(QChar(0xDE00)), QString(QChar(0xD83D)) + QChar(0xD83D)}
            << QList<int>{-1, 0} << QByteArray("??");
        QTest::newRow("halves on both sides of a break")
            << QStringList{QString(QChar(0xD83D)) + u'\n' + QChar(0xDE00)} << QList<int>{-1}
            << QByteArray("?\r\n?");
        QTest::newRow("breaks, code page and pairs mixed over pieces")
            << QStringList{QString::fromUtf8("Grüße\n\n„€“"), QString::fromUtf8("x😀\ny"),
                           QStringLiteral("\n")}
            << QList<int>{-1, 3, -1}
            << QByteArray("Gr\xFCx?\r\ny\xDF"
                          "e\r\n\r\n\x84\x80\x93\r\n");
    }
    void piecesGiveTheParagraphs()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QList<int>, positions);
        QFETCH(QByteArray, bytes);
        QTextDocument document;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QTextCursor cursor(&document);
            cursor.setPosition(positions[i] < 0 ? document.characterCount() - 1 : positions[i]);
            cursor.insertText(pieces[i]);
        }
        QCOMPARE(QByteArray::fromStdString(documentBytes(document)), bytes);
        QCOMPARE(QByteArray::fromStdString(documentBytesByParagraphs(document)), bytes);
        const bool readsPieces = DocumentByteStream(document).readsPieces();
        QCOMPARE(readsPieces, kBuiltOnQtPrivateData);
        // Buffers of every size up to the whole: every byte is once the last one that fits.
        for (std::size_t room = 1; room <= std::size_t(bytes.size()) + 1; ++room) {
            for (const auto source :
                 {DocumentByteStream::Source::Pieces, DocumentByteStream::Source::Paragraphs}) {
                const QByteArray actual = streamed(document, source, room);
                QVERIFY2(actual == bytes,
                         qPrintable(QStringLiteral("%1, buffers of %2: \"%3\"")
                                        .arg(source == DocumentByteStream::Source::Pieces
                                                 ? QStringLiteral("pieces")
                                                 : QStringLiteral("paragraphs"))
                                        .arg(room)
                                        .arg(printable(actual.toStdString()))));
            }
            if (!readsPieces)
                continue; // no texts to hand out: saving encodes on its own thread alone
            const QByteArray batched = inBatches(document, room);
            QVERIFY2(batched == bytes, qPrintable(QStringLiteral("batches of %1: \"%2\"")
                                                      .arg(room)
                                                      .arg(printable(batched.toStdString()))));
        }
    }

    // Saving packs sixteen characters at a time, then eight, then one: each kind of character
    // at each place of a line longer than that, so that it falls at every place of a pack.
    void everyKindAtEveryPlace_data()
    {
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("letter") << QStringLiteral("x") << QByteArray("x");
        QTest::newRow("last of seven bits") << QString(QChar(0x7F)) << QByteArray("\x7F");
        QTest::newRow("no-break space") << QString(QChar(0xA0)) << QByteArray("\xA0");
        QTest::newRow("umlaut") << QString(QChar(0xE4)) << QByteArray("\xE4");
        QTest::newRow("y with diaeresis") << QString(QChar(0xFF)) << QByteArray("\xFF");
        QTest::newRow("line break") << QStringLiteral("\n") << QByteArray("\r\n");
        QTest::newRow("euro sign") << QString(QChar(0x20AC)) << QByteArray("\x80");
        QTest::newRow("capital y with diaeresis") << QString(QChar(0x178)) << QByteArray("\x9F");
        QTest::newRow("undefined byte's own character")
            << QString(QChar(0x81)) << QByteArray("\x81");
        QTest::newRow("control character 0x80") << QString(QChar(0x80)) << QByteArray("?");
        QTest::newRow("outside the code page") << QString(QChar(0x105)) << QByteArray("?");
        QTest::newRow("last of 16 bits") << QString(QChar(0xFFFD)) << QByteArray("?");
        QTest::newRow("character beyond 16 bits") << QString::fromUtf8("😀") << QByteArray("?");
        QTest::newRow("breaks and signs in a row")
            << QString::fromUtf8("\n€\n\n„ä") << QByteArray("\r\n\x80\r\n\r\n\x84\xE4");
    }
    void everyKindAtEveryPlace()
    {
        QFETCH(QString, characters);
        QFETCH(QByteArray, bytes);
        constexpr int kLine = 48;
        for (int at = 0; at <= kLine; ++at) {
            QTextDocument document;
            document.setPlainText(QString(at, u'a') + characters + QString(kLine - at, u'b'));
            const QByteArray expected = QByteArray(at, 'a') + bytes + QByteArray(kLine - at, 'b');
            QCOMPARE(QByteArray::fromStdString(documentBytes(document)), expected);
            for (const std::size_t room : {1, 2, 17, 18, 19, 33, 48, 49, 50, 64, 65, 200}) {
                const QByteArray actual =
                    streamed(document, DocumentByteStream::Source::Pieces, room);
                QVERIFY2(actual == expected,
                         qPrintable(QStringLiteral("at %1, buffers of %2: \"%3\"")
                                        .arg(at)
                                        .arg(room)
                                        .arg(printable(actual.toStdString()))));
            }
            for (const std::size_t characters : {1, 2, 8, 16, 17, 49, 64}) {
                if (!DocumentByteStream(document).readsPieces())
                    break; // no texts to hand out: the pieces' own rows fail on that
                const QByteArray batched = inBatches(document, characters);
                QVERIFY2(batched == expected,
                         qPrintable(QStringLiteral("at %1, batches of %2: \"%3\"")
                                        .arg(at)
                                        .arg(characters)
                                        .arg(printable(batched.toStdString()))));
            }
        }
    }

    void randomEditsUndoAndRedo()
    {
        std::mt19937 random(QRandomGenerator::global()->generate());
        // QUILLORA_RANDOM_SEED replays the seed a failure names.
        const unsigned seed = qEnvironmentVariableIsSet("QUILLORA_RANDOM_SEED")
                                  ? qgetenv("QUILLORA_RANDOM_SEED").toUInt()
                                  : unsigned(random());
        random.seed(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const QString pieces[] = {QStringLiteral("der "), QString::fromUtf8("Straße"),
                                  QStringLiteral("\n"),   QStringLiteral("\r\n"),
                                  QString(QChar(0xD83D)), QString(QChar(0xDE00)),
                                  QString::fromUtf8("€"), QStringLiteral("Eichhörnchen\nab")};
        QTextDocument document;
        for (int step = 0; step < 3000; ++step) {
            const int length = document.characterCount() - 1;
            QTextCursor cursor(&document);
            cursor.setPosition(pick(length + 1));
            const int kind = pick(10);
            if (kind < 5) {
                cursor.insertText(pieces[pick(int(std::size(pieces)))]);
            } else if (kind < 7) {
                cursor.setPosition(std::min(length, cursor.position() + pick(30)),
                                   QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } else if (kind < 9) {
                document.undo();
            } else {
                document.redo();
            }
            const std::string expected = documentBytesByParagraphs(document);
            const std::string actual = documentBytes(document);
            QVERIFY2(actual == expected,
                     qPrintable(QStringLiteral("seed %1, step %2: \"%3\" instead of \"%4\"")
                                    .arg(seed)
                                    .arg(step)
                                    .arg(printable(actual), printable(expected))));
            const std::size_t room = 1 + std::size_t(pick(40));
            if (!DocumentByteStream(document).readsPieces())
                continue; // no texts to hand out: the pieces' own rows fail on that
            const QByteArray batched = inBatches(document, room);
            QVERIFY2(batched.toStdString() == expected,
                     qPrintable(QStringLiteral("seed %1, step %2, batches of %3: \"%4\"")
                                    .arg(seed)
                                    .arg(step)
                                    .arg(room)
                                    .arg(printable(batched.toStdString()))));
            const QByteArray inBuffers =
                streamed(document, DocumentByteStream::Source::Pieces, room);
            QVERIFY2(inBuffers.toStdString() == expected,
                     qPrintable(QStringLiteral("seed %1, step %2, buffers of %3: \"%4\"")
                                    .arg(seed)
                                    .arg(step)
                                    .arg(room)
                                    .arg(printable(inBuffers.toStdString()))));
        }
    }
};

// Supplies main with the application object. The moc output is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DocumentBytesTest)
#include "tst_documentbytes.moc"
