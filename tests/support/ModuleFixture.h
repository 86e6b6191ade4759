#pragma once

#include "DataModuleObjects.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <memory>

namespace testsupport {

// A dataset's state as the tests write it: "closed", "browse", "edit" or
// "insert".
QString stateName(data::Dataset::State state);
QString stateName(const data::Dataset& ds);

// What a lookup of an event shows for the event with this ID in the file at
// `path`, the row as stored there: its title and, after a dash, its date
// as the program writes a date in the user's locale; either alone when the
// other is missing.
QString eventChoiceText(const QString& path, const QString& id);

// The data module for a test, over its own copy of a database.
//
// The database a test starts from is a template made once per process (by the
// program's database maker with the given arguments, then the given SQL) and
// copied for every test, so that each test starts from the same file without
// paying for the maker again. The module is the program's own objects,
// declared by declareDataModule() and opened as the program opens them when
// it starts; what fails on the way goes to the fixture's error sink.
class ModuleFixture
{
public:
    ModuleFixture() = default;
    // Closes the module (see close()) and removes the copy.
    ~ModuleFixture();
    ModuleFixture(const ModuleFixture&) = delete;
    ModuleFixture& operator=(const ModuleFixture&) = delete;

    // The template for `makerArgs` (for example "--demo") and `sql`, made on
    // first use in this process and kept until it ends. Empty, with a
    // warning, when it cannot be made; a later call tries again.
    static QString templateFile(const QStringList& makerArgs = {}, const QString& sql = {});

    // Closes the module, then copies the template into a new directory as
    // velmora.mdb, the file the program's settings name; the copy made before
    // is removed; the process's user configuration is emptied
    // (forgetConfiguration()). False, with a warning, on failure. Clears the
    // error sink.
    bool copyTemplate(const QStringList& makerArgs = {}, const QString& sql = {});
    // The copy's directory and file; empty before the first copy.
    QString directory() const;
    QString file() const;

    // Creates the module's objects over the copy with the program's settings,
    // declares them as the program does, connects (asking `login`; without
    // it, the settings' user and no password) and opens the datasets the
    // program opens at its start, then waits for the check of the file. Each
    // failure goes to the error sink and opening goes on. The objects belong
    // to the fixture until close(); a module opened before is closed first.
    DataModuleObjects& open(data::LoginPrompt login = {});
    bool isOpen() const { return m_module != nullptr; }
    // The open module; only while isOpen().
    DataModuleObjects& module() const { return *m_module; }
    DataModuleObjects* operator->() const { return m_module.get(); }
    // Closes the datasets in reverse order (a pending row is cancelled), then
    // the connection, and destroys the objects: controls and data sources of
    // the test's own must be gone or unlinked before. Nothing when closed.
    void close();

    // The error sink: one message per failure reported, in order.
    const QStringList& errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }
    // Puts a failure's message in the sink: the engine's message for an
    // engine error, what() for any other.
    void report(const std::exception& failure);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModuleObjects> m_module;
    QStringList m_errors;
};

} // namespace testsupport
