#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace controls {

// The "Database Login" dialog asked at every connect: the database's name,
// a user name (prefilled) and a password (shown as "*").
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(const QString& databaseName, const QString& userName,
                         QWidget* parent = nullptr);

    QString userName() const;
    QString password() const;
    // Empties the password box, so the text does not outlive the login.
    void forgetPassword();

    // Asks the user; returns false on Cancel, Esc or closing the dialog.
    // With an automatic answer set, that answers instead and no dialog shows.
    static bool ask(const QString& databaseName, QString& userName, QString& password);

    // For tests and automation: answers every login without a dialog. The
    // function gets the database name and may change the user name and the
    // password; its result says whether the login is confirmed.
    using AutoAnswer = std::function<bool(const QString&, QString&, QString&)>;
    static void setAutoAnswer(AutoAnswer answer);

private:
    QLabel* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
};

} // namespace controls
