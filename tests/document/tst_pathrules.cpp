/*
 * Checks how a path is split into directory, name and extension under the Windows and the POSIX
 * delimiters, and what a new extension makes of it. parts_data() fills a table of paths with their
 * expected parts, and Qt Test runs parts() once for each row. Names without a delimiter go through
 * both sets; the other rows belong to the one set whose rules they show.
 */
#include "document/PathRules.h"

#include <QTest>

class PathRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this by its name: the _data suffix ties it to parts().
    void parts_data();
    void parts();
};

namespace {

// The directory keeps its closing delimiter and the extension its dot, so directory plus name
// gives the whole path again.
struct Example {
    const char *path;
    const char *directory;
    const char *name;
    const char *extension;
    const char *newExtension;
    const char *changed;
};

void addRow(const char *set, QByteArray delimiters, const Example &e)
{
    // The values must come in the order of the addColumn() calls. All seven columns have the same
    // type, so Qt's type check would not notice two that were swapped.
    QTest::addRow("%s: %s", set, e.path)
        << delimiters << QByteArray(e.path) << QByteArray(e.directory) << QByteArray(e.name)
        << QByteArray(e.extension) << QByteArray(e.newExtension) << QByteArray(e.changed);
}

QByteArray bytes(std::string_view view)
{
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

} // namespace

void PathRulesTest::parts_data()
{
    QTest::addColumn<QByteArray>("delimiters");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("newExtension");
    QTest::addColumn<QByteArray>("changed");

    const QByteArray windows = bytes(pathrules::kWindowsDelimiters);
    const QByteArray posix = bytes(pathrules::kPosixDelimiters);

    // Names without any delimiter behave the same with either set.
    const Example plainNames[] = {
        // clang-format off
        {"brief.txt", "", "brief.txt", ".txt", ".html", "brief.html"},
        {"archiv.tar.gz", "", "archiv.tar.gz", ".gz", ".txt", "archiv.tar.txt"},
        {"brief.", "", "brief.", ".", ".txt", "brief.txt"},
        {"brief", "", "brief", "", ".txt", "brief.txt"},
        {"a.b.c", "", "a.b.c", ".c", ".txt", "a.b.txt"},
        {"", "", "", "", ".txt", ".txt"},
        // clang-format on
    };
    // "brief." has the lone dot as its extension, which is replaced; "brief" has none, so the new
    // one is simply appended. Both become "brief.txt".
    for (const Example &e : plainNames) {
        addRow("windows", windows, e);
        addRow("posix", posix, e);
    }

    // In the first row the only dot lies before the last backslash, so it belongs to the directory
    // and the extension is empty.
    const Example windowsNames[] = {
        // clang-format off
        {"C:\\alt.d\\liste", "C:\\alt.d\\", "liste", "", ".html", "C:\\alt.d\\liste.html"},
        {"C:brief.txt", "C:", "brief.txt", ".txt", ".html", "C:brief.html"},
        {"C:\\Texte\\brief.txt", "C:\\Texte\\", "brief.txt", ".txt", ".html", "C:\\Texte\\brief.html"},
        {"C:\\Texte\\brief.html", "C:\\Texte\\", "brief.html", ".html", ".txt", "C:\\Texte\\brief.txt"},
        {"C:\\Texte\\", "C:\\Texte\\", "", "", ".txt", "C:\\Texte\\.txt"},
        // The slash is no delimiter here, so the dot of the folder starts the extension.
        {"/alt.d/liste", "", "/alt.d/liste", ".d/liste", ".html", "/alt.html"},
        // clang-format on
    };
    for (const Example &e : windowsNames)
        addRow("windows", windows, e);

    // A dot at the start of a name counts too: all of ".profil" is extension, and replacing it
    // leaves just ".txt".
    const Example posixNames[] = {
        // clang-format off
        {"/alt.d/liste", "/alt.d/", "liste", "", ".html", "/alt.d/liste.html"},
        {"/Texte/brief.txt", "/Texte/", "brief.txt", ".txt", ".html", "/Texte/brief.html"},
        {"/Texte/brief.html", "/Texte/", "brief.html", ".html", ".txt", "/Texte/brief.txt"},
        {"/Texte/", "/Texte/", "", "", ".txt", "/Texte/.txt"},
        {"/home/anna/.profil", "/home/anna/", ".profil", ".profil", ".txt", "/home/anna/.txt"},
        // Backslash and colon are ordinary characters in a file name here.
        {"C:brief.txt", "", "C:brief.txt", ".txt", ".html", "C:brief.html"},
        {"C:\\alt.d\\liste", "", "C:\\alt.d\\liste", ".d\\liste", ".html", "C:\\alt.html"},
        // clang-format on
    };
    for (const Example &e : posixNames)
        addRow("posix", posix, e);
}

void PathRulesTest::parts()
{
    QFETCH(QByteArray, delimiters);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, newExtension);
    QFETCH(QByteArray, changed);

    // Named copies last to the end of the method, so views into them stay valid while they are
    // compared.
    const std::string set = delimiters.toStdString();
    const std::string source = path.toStdString();
    QCOMPARE(bytes(pathrules::directoryPart(source, set)), directory);
    QCOMPARE(bytes(pathrules::namePart(source, set)), name);
    QCOMPARE(bytes(pathrules::extensionPart(source, set)), extension);
    // The extension part is the path's own tail: cut off and replaced, it gives the new name.
    const std::string stem = source.substr(0, source.size() - std::size_t(extension.size()));
    // For "archiv.tar.gz", 13 characters less 3 leave "archiv.tar", and ".txt" makes it
    // "archiv.tar.txt".
    QCOMPARE(bytes(stem + newExtension.toStdString()), changed);
}

QTEST_APPLESS_MAIN(PathRulesTest)
#include "tst_pathrules.moc"
