/*
 * Builds the database login box at fixed positions and runs it. ask() is the way in: it hands the
 * question to a stored automatic answer if there is one, and otherwise shows the dialog modally
 * and copies name and password out only when it is accepted. The automatic answer is shared by all
 * calls and stays in force until it is replaced.
 */
#include "LoginDialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace controls {

namespace {

LoginDialog::AutoAnswer& autoAnswer()
{
    // Made on first use, so it can be set at any time during start-up. While it is empty, ask()
    // shows the dialog.
    static LoginDialog::AutoAnswer answer;
    return answer;
}

// Shows each character of a password as "*".
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The hint's result is the character's code. All other hints go on to the underlying
        // style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QLabel* label(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    // No layout sizes the label, so it has to fit itself to its text.
    l->adjustSize();
    return l;
}

} // namespace

LoginDialog::LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Database Login"));
    setFixedSize(283, 147);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Panel"));
    // A lowered outer edge around a raised inner one.
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setLineWidth(1);
    frame->setMidLineWidth(0);
    frame->setGeometry(8, 7, 267, 98);

    // Children of the frame are placed in dialog coordinates minus its origin.
    auto* dbLabel = label(frame, QStringLiteral("Database:"), 18 - 8, 13 - 7);
    dbLabel->setObjectName(QStringLiteral("DatabaseLabel"));
    m_database = label(frame, databaseName, 114 - 8, 13 - 7);
    m_database->setObjectName(QStringLiteral("DatabaseName"));

    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(9 - 8, 31 - 7, 264, 2);

    m_user = new QLineEdit(userName, frame);
    m_user->setObjectName(QStringLiteral("UserName"));
    m_user->setMaxLength(31);
    // Dialog position 111, 43 less the frame's origin 8, 7 puts the box at 103, 36 in the frame.
    m_user->setGeometry(111 - 8, 43 - 7, 153, 21);
    auto* userLabel = label(frame, QStringLiteral("&User Name:"), 18 - 8, 46 - 7);
    userLabel->setBuddy(m_user);

    m_password = new QLineEdit(frame);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setMaxLength(31);
    auto* stars = new StarPasswordStyle;
    stars->setParent(this); // made after the frame, so it outlives the box
    // setStyle does not take ownership, hence the parent given above.
    m_password->setStyle(stars);
    // In this mode the line edit asks its style for the character to show.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(111 - 8, 71 - 7, 153, 21);
    auto* passwordLabel = label(frame, QStringLiteral("&Password:"), 18 - 8, 74 - 7);
    passwordLabel->setBuddy(m_password);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(119, 114, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(200, 114, 75, 25);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Tab runs from OK to Cancel, user name and password, then round to OK again.
    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_user);
    setTabOrder(m_user, m_password);

    // The cursor starts in the first box still to be filled: with a name given, only the password
    // is missing.
    if (userName.isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
}

QString LoginDialog::userName() const
{
    return m_user->text();
}

QString LoginDialog::password() const
{
    return m_password->text();
}

void LoginDialog::forgetPassword()
{
    m_password->clear();
}

void LoginDialog::setAutoAnswer(AutoAnswer answer)
{
    autoAnswer() = std::move(answer);
}

bool LoginDialog::ask(const QString& databaseName, QString& userName, QString& password)
{
    // The automatic answer gets the caller's own strings to fill, and its result is returned as it
    // is.
    if (autoAnswer())
        return autoAnswer()(databaseName, userName, password);
    LoginDialog dialog(databaseName, userName);
    // Centres on the part of the screen that is free of task bars and docks. Without a screen the
    // position is left alone.
    if (QScreen* screen = dialog.screen()) {
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
    const bool ok = dialog.exec() == QDialog::Accepted;
    // After Cancel or closing the box, the caller's strings keep their values.
    if (ok) {
        userName = dialog.userName();
        password = dialog.password();
    }
    // Runs whichever way the dialog ended, but only after the copy above; any earlier and the
    // caller would get an empty password.
    dialog.forgetPassword();
    return ok;
}

} // namespace controls
