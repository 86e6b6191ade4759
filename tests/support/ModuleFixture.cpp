/*
 * Gives a test its own database copy and a data module opened on it. A template is made once for
 * each pairing of maker arguments and SQL, and copyTemplate() puts a copy of it in a fresh
 * temporary directory. open() then points a new module at that directory, so the copy has to come
 * first. Failures while opening are gathered in m_errors rather than thrown.
 */
#include "ModuleFixture.h"

#include "ConnectionSettings.h"
#include "DataModuleDeclarations.h"
#include "EngineError.h"
#include "FieldText.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QLocale>

#include <functional>

namespace testsupport {

QString eventChoiceText(const QString& path, const QString& id)
{
    const QString title =
        querySql(path, QStringLiteral("SELECT ifnull(Title, '') FROM Event WHERE ID = %1").arg(id));
    // The first ten characters drop a time of day: "2024-05-01 00:00:00" is read as "2024-05-01".
    // Text that is no ISO date gives an invalid date, hence an empty day.
    const QDate date = QDate::fromString(
        querySql(path,
                 QStringLiteral("SELECT substr(Date, 1, 10) FROM Event WHERE ID = %1").arg(id)),
        Qt::ISODate);
    const QLocale locale;
    const QString day =
        date.isValid() ? locale.toString(date, data::shortDateFormat(locale)) : QString();
    // With one part empty the sum is the other part alone, without the dash.
    if (title.isEmpty() || day.isEmpty())
        return title + day;
    return title + QStringLiteral(" — ") + day;
}

QString stateName(data::Dataset::State state)
{
    switch (state) {
    case data::Dataset::State::Inactive:
        return QStringLiteral("closed");
    case data::Dataset::State::Browse:
        return QStringLiteral("browse");
    case data::Dataset::State::Edit:
        return QStringLiteral("edit");
    case data::Dataset::State::Insert:
        return QStringLiteral("insert");
    }
    return {};
}

QString stateName(const data::Dataset& ds)
{
    return stateName(ds.state());
}

ModuleFixture::~ModuleFixture()
{
    // Runs before the members are destroyed, so the datasets are closed while the directory still
    // exists.
    close();
}

QString ModuleFixture::templateFile(const QStringList& makerArgs, const QString& sql)
{
    // Kept for the whole process: the templates are removed with it at exit.
    static QTemporaryDir directory;
    static QHash<QString, QString> made;
    const QString key = makerArgs.join(u'\n') + u'\0' + sql;
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    if (!directory.isValid()) {
        qWarning("no directory for the templates: %s", qPrintable(directory.errorString()));
        return {};
    }
    // A failed attempt is not entered in the hash, so the next one gets the same number; a
    // leftover file is removed first.
    const QString path = directory.filePath(QStringLiteral("template%1.mdb").arg(made.size() + 1));
    QFile::remove(path);
    if (!makeDatabase(path, makerArgs) || (!sql.isEmpty() && !execSql(path, sql)))
        return {};
    made.insert(key, path);
    return path;
}

bool ModuleFixture::copyTemplate(const QStringList& makerArgs, const QString& sql)
{
    close();
    m_errors.clear();
    m_dir.reset();
    // A new copy is a new start of a user who never ran the program: the
    // windows stand as laid out.
    forgetConfiguration();
    const QString source = templateFile(makerArgs, sql);
    if (source.isEmpty())
        return false;
    // Held locally until the copy succeeds: after a failure m_dir stays null, and directory() and
    // file() return empty strings.
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        qWarning("no directory for the copy: %s", qPrintable(dir->errorString()));
        return false;
    }
    if (!QFile::copy(source, dir->filePath(QStringLiteral("velmora.mdb")))) {
        qWarning("cannot copy %s", qPrintable(source));
        return false;
    }
    m_dir = std::move(dir);
    return true;
}

QString ModuleFixture::directory() const
{
    return m_dir ? m_dir->path() : QString();
}

QString ModuleFixture::file() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("velmora.mdb")) : QString();
}

// The reference holds until the next close(), open() or copyTemplate(), each of which destroys the
// module.
DataModuleObjects& ModuleFixture::open(data::LoginPrompt login)
{
    close();
    m_module = std::make_unique<DataModuleObjects>(engine::defaultConnectionString());
    DataModuleObjects& m = *m_module;
    m.adoc.setLoginPrompt(std::move(login));
    m.adoc.setDirectory(directory());
    declareDataModule(m);

    // Each step is caught by itself, so one dataset that fails to open adds its message and the
    // rest are still tried.
    const auto attempt = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            report(e);
        }
    };
    attempt([&m] { m.adoc.connect(); });
    for (data::Dataset* ds : m.openedAtStart())
        attempt([ds] { ds->Open(); });
    attempt([&m] { m.adoc.finishCheck(); });
    return m;
}

void ModuleFixture::close()
{
    if (!m_module)
        return;
    // Datasets close in reverse order, then the connection, and only then is the module that owns
    // them destroyed.
    const auto all = m_module->datasets();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->Close();
    m_module->adoc.close();
    m_module.reset();
}

void ModuleFixture::report(const std::exception& failure)
{
    if (const auto* engineError = dynamic_cast<const engine::EngineError*>(&failure))
        m_errors << engineError->message();
    else
        m_errors << QString::fromUtf8(failure.what());
}

} // namespace testsupport
