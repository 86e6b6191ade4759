// The program reads no command line: the options Qt would take from it
// (-reverse mirrors every window, -style, -platform, ...) do not apply when
// the program's application object is made.

#include "Program.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

namespace {
char g_reverse[] = "-reverse";
char g_style[] = "-style";
char g_windows[] = "windows";
char g_platform[] = "-platform";
char g_minimal[] = "minimal";
int g_programArgc = 0;
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void qtOptionsDoNotApply();
};

void TestCommandLine::qtOptionsDoNotApply()
{
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    if (QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive))
        QVERIFY(QApplication::style()->name().compare(u"windows", Qt::CaseInsensitive) != 0);
    QCOMPARE(QCoreApplication::arguments().size(), 1);
    // The command line itself is left as it was.
    QCOMPARE(g_programArgc, 6);
}

int main(int argc, char** argv)
{
    char* programArgv[] = {argv[0], g_reverse, g_style, g_windows, g_platform, g_minimal, nullptr};
    g_programArgc = 6;
    program::Application app(g_programArgc, programArgv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandline.moc"
