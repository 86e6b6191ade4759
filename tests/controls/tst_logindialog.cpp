// The "Database Login" dialog's look: each password character shown as "*",
// and the frame around its fields a raised inner edge inside a lowered outer
// one.

#include "LoginDialog.h"

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using controls::LoginDialog;

// Shows a real LoginDialog in each test, finds a child widget in it by object name and judges it
// by its outward result. One test sends key events and compares both the stored and the displayed
// password; the other grabs the frame as an image and compares single pixels with its palette.
// Each waits for the window to be exposed first.
class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void passwordShowsStars_data();
    void passwordShowsStars();
    void frameHasLoweredOuterAndRaisedInnerEdge();
};

void TestLoginDialog::passwordShowsStars_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("Latin") << "secret";
    QTest::newRow("Cyrillic and digits") << "пароль42";
}

void TestLoginDialog::passwordShowsStars()
{
    QFETCH(QString, typed);
    LoginDialog dialog(QStringLiteral("adoc"), QStringLiteral("Admin"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("Password"));
    QVERIFY(password);
    // Letter key codes in Qt are the upper-case ones, so "s" is sent as Qt::Key_S, while the text
    // argument keeps the lower-case letter that is inserted.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, password, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);

    QCOMPARE(dialog.password(), typed);
    QCOMPARE(password->displayText(), QString(typed.size(), u'*'));
}

void TestLoginDialog::frameHasLoweredOuterAndRaisedInnerEdge()
{
    LoginDialog dialog(QStringLiteral("adoc"), QStringLiteral("Admin"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* frame = dialog.findChild<QFrame*>(QStringLiteral("Panel"));
    QVERIFY(frame);
    QCOMPARE(frame->geometry(), QRect(8, 7, 267, 98));

    const QImage image = frame->grab().toImage();
    const QRgb dark = frame->palette().color(QPalette::Dark).rgb();
    const QRgb light = frame->palette().color(QPalette::Light).rgb();
    // With equal colours the checks below could not tell a raised edge from a lowered one.
    QVERIFY(dark != light);
    // Sampling mid-side avoids the corners, where both colours meet: unscaled, 267 by 98 gives x
    // 133, y 49.
    const int x = image.width() / 2;
    const int y = image.height() / 2;
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // Lowered outside: shadow above and to the left, light below and right.
    QCOMPARE(image.pixel(x, 0), dark);
    QCOMPARE(image.pixel(0, y), dark);
    QCOMPARE(image.pixel(x, bottom), light);
    QCOMPARE(image.pixel(right, y), light);
    // Raised inside: the other way round.
    QCOMPARE(image.pixel(x, 1), light);
    QCOMPARE(image.pixel(1, y), light);
    QCOMPARE(image.pixel(x, bottom - 1), dark);
    QCOMPARE(image.pixel(right - 1, y), dark);
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
