// File names whose bytes are not UTF-8: kept byte for byte through a QString, and found when
// typed as they read in the 8-bit code page.
#include "platform/files/LocalFileNames.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Two properties are tested. fileNameFromBytes() and fileNameBytes() must undo each other for any
// bytes, with a byte that is not UTF-8 held as a lone surrogate, 0xDC00 plus the byte.
// localFilePath() must turn a typed path into the bytes of the file that is really on disk, or
// into UTF-8 where there is none.
class LocalFileNamesTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void standInsForLoneSurrogates();
    void findsFile_data();
    void findsFile();
};

void LocalFileNamesTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8"); // Qt reads it the same

    // clang-format off
    QTest::newRow("ASCII") << QByteArray("brief.txt") << true;
    QTest::newRow("UTF-8 umlaut") << QByteArray("utf8\xC3\xA4.txt") << true;
    QTest::newRow("UTF-8 beyond the BMP") << QByteArray("\xF0\x9F\x98\x80.txt") << true;
    QTest::newRow("Latin-1 umlaut") << QByteArray("lat1\xE4.txt") << false;
    QTest::newRow("Windows-1252 euro") << QByteArray("\x80uro.txt") << false;
    QTest::newRow("every high byte alone") << QByteArray("\xFF\xFE\xC0\xC1\xF5\xF8") << false;
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it.
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF" "b") << false;
    QTest::newRow("UTF-8 of a surrogate") << QByteArray("\xED\xA0\x80\xED\xB3\xA4") << false;
    // Decodes to U+110000, the first value past the end of Unicode.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("sequence cut short") << QByteArray("\xE2\x82") << false;
    QTest::newRow("cut short before ASCII") << QByteArray("\xE2\x82x") << false;
    QTest::newRow("stray continuation") << QByteArray("\x80\xBF") << false;
    QTest::newRow("valid and invalid mixed") << QByteArray("\xF0\x9F\x98\x80\xE4\xC3\xA4") << false;
    QTest::newRow("the replacement character itself") << QByteArray("\xEF\xBF\xBD") << true;
    // clang-format on
}

void LocalFileNamesTest::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);

    const QString name = fileNameFromBytes(bytes);
    QCOMPARE(fileNameBytes(name), bytes);
    // A valid name must equal Qt's own reading. In any other, a U+FFFD would mean that a byte had
    // been dropped for the replacement character and could not be recovered.
    if (utf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    else
        QVERIFY(!name.contains(QChar(QChar::ReplacementCharacter)));
}

// A lone surrogate that stands for no byte is written as Qt writes it.
void LocalFileNamesTest::standInsForLoneSurrogates()
{
    const QString name =
        QStringLiteral("a") + QChar(0xDC7F) + u'b' + QChar(0xD800) + u'c' + QChar(0xDCE4);
    QCOMPARE(fileNameBytes(name), QByteArray("a\xEF\xBF\xBD"
                                             "b\xEF\xBF\xBD"
                                             "c\xE4"));
}

void LocalFileNamesTest::findsFile_data()
{
    // Entries are made in list order, so a folder has to come before the files in it.
    QTest::addColumn<QByteArrayList>("onDisk"); // made in the case folder; "/" ends a folder
    QTest::addColumn<QString>("given");         // relative to the case folder
    QTest::addColumn<QByteArray>("found");

    const auto typed = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // clang-format off
    QTest::newRow("Latin-1 file typed as it reads") << QByteArrayList{"lat1\xE4.txt"} << typed("lat1ä.txt") << QByteArray("lat1\xE4.txt");
    QTest::newRow("Latin-1 file by its stand-ins") << QByteArrayList{"lat1\xE4.txt"} << fileNameFromBytes("lat1\xE4.txt") << QByteArray("lat1\xE4.txt");
    QTest::newRow("Windows-1252 euro typed") << QByteArrayList{"\x80uro.txt"} << typed("€uro.txt") << QByteArray("\x80uro.txt");
    // Both spellings exist here, so the result shows which is preferred, not merely which is
    // found.
    QTest::newRow("UTF-8 name wins over Latin-1") << QByteArrayList{"lat1\xE4.txt", "lat1\xC3\xA4.txt"} << typed("lat1ä.txt") << QByteArray("lat1\xC3\xA4.txt");
    QTest::newRow("new name stays UTF-8") << QByteArrayList{} << typed("neuä.txt") << QByteArray("neu\xC3\xA4.txt");
    // Each part of the path is matched by itself: the folder is found as C4 in the code page,
    // while the new file's ä is written as C3 A4.
    QTest::newRow("Latin-1 folder, new file in it") << QByteArrayList{"\xC4rger/"} << typed("Ärger/neuä.txt") << QByteArray("\xC4rger/neu\xC3\xA4.txt");
    QTest::newRow("Latin-1 folder and file") << QByteArrayList{"\xC4rger/", "\xC4rger/lat1\xE4.txt"} << typed("Ärger/lat1ä.txt") << QByteArray("\xC4rger/lat1\xE4.txt");
    QTest::newRow("missing folder stays UTF-8") << QByteArrayList{"lat1\xE4.txt"} << typed("fehlt/lat1ä.txt") << QByteArray("fehlt/lat1\xC3\xA4.txt");
    // Windows-1252 has no "ł", so the name has no 8-bit form to look for and stays UTF-8 as a
    // whole, its ä and € included.
    QTest::newRow("name beyond the code page") << QByteArrayList{"lat1\xE4.txt"} << typed("lat1ä€ł.txt") << QByteArray("lat1\xC3\xA4\xE2\x82\xAC\xC5\x82.txt");
    // clang-format on
}

void LocalFileNamesTest::findsFile()
{
    QFETCH(QByteArrayList, onDisk);
    QFETCH(QString, given);
    QFETCH(QByteArray, found);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QByteArray folder = QFile::encodeName(scratch.path()) + '/';
    for (const QByteArray &entry : onDisk) {
        if (entry.endsWith('/')) {
            QVERIFY(::mkdir(folder + entry, 0755) == 0);
        } else {
            // The POSIX calls put the bytes on disk exactly as the row gives them, with no
            // encoding by Qt. O_EXCL makes the row fail if two of its names turn out to be the
            // same file.
            const int fd = ::open(folder + entry, O_CREAT | O_WRONLY | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }

    // Must run while the files still exist, since the answer depends on what is on disk. The
    // comparison waits until after the removal, because a failing QCOMPARE returns at once and
    // would skip it.
    const QByteArray result =
        QByteArray::fromStdString(localFilePath(scratch.path() + u'/' + given));
    // Qt's removal does not see names that are not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(folder.toStdString(), ignored);
    QCOMPARE(result, folder + found);
}

QTEST_GUILESS_MAIN(LocalFileNamesTest)
#include "tst_localfilenames.moc"
