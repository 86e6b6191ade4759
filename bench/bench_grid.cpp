// Times the data grid over the student list at two sizes, offscreen:
//
//  (a) showing the grid: binding it to the open dataset, showing its window
//      and the first paint;
//  (b) a page step: PgDn (PgUp once the last row is reached) and the repaint;
//  (c) a jump to the last row: Ctrl+End and the repaint.
//
// Each is reported at the larger size over the smaller one (medians, target
// <= 1.3), and a page step's 95th percentile at the larger size (target
// <= 16 ms). Painting is forced synchronously, so the times include it; a
// repaint that paints nothing stops the run.
//
// With --accessible the grid is also read as a screen reader reads it: its
// accessible interface is made, and every step ends with the interface
// working out what to announce and the current cell's text and the table's
// size being read.
//
//   bench_grid [--sizes 1000,1000000] [--runs 30] [--steps 500]
//              [--cache DIR] [--newdb PATH] [--accessible]
//
// The databases are made by velmora-newdb --students N and kept in the cache
// folder (by default velmora-bench-data in the temporary folder, shared with
// bench_data), one folder per size, so later runs reuse them.

#include "AccessibleFactory.h"
#include "ConnectionSettings.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "DatabaseConnection.h"
#include "Dataset.h"
#include "EngineError.h"
#include "GeneratedDatabase.h"
#include "GridAccessible.h"
#include "GridCellAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_grid: %s\n", qPrintable(what));
    std::exit(2);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void press(controls::DBGrid& grid, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&grid, &event);
}

// Counts the paints of a widget, so that a repaint that painted nothing is noticed.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

bool g_accessible = false;

// What a screen reader does after a step: the grid's interface announces
// what changed, and the current cell and the table's size are read.
void readAsAssistiveTechnology(controls::DBGrid& grid)
{
    auto* table =
        dynamic_cast<controls::GridAccessible*>(QAccessible::queryAccessibleInterface(&grid));
    if (!table)
        die(QStringLiteral("the grid has no accessible table"));
    table->announceChanges();
    const controls::GridCellAccessible* current = table->currentCell();
    if (!current || current->text(QAccessible::Name).isEmpty() || table->rowCount() < 1)
        die(QStringLiteral("the accessible table does not show the current cell"));
}

void repaint(controls::DBGrid& grid, PaintCounter& counter)
{
    const int before = counter.paints;
    grid.viewport()->repaint();
    if (counter.paints == before)
        die(QStringLiteral("the grid did not paint"));
    if (g_accessible)
        readAsAssistiveTechnology(grid);
}

// The student list's window: a grid of the main window's size.
struct Window
{
    QWidget top;
    controls::DBGrid* grid = new controls::DBGrid(&top);

    Window()
    {
        top.resize(420, 260);
        grid->setGeometry(0, 0, 420, 260);
        grid->setColumns(QStringLiteral("Surnames:Фамилия:76;NameST:Имя:90;Middle_nameS:Отчество:"
                                        "100;Enrollment_date:Зачислен:80"));
    }
};

// One size: its database, the student list over it and a grid window.
struct Subject
{
    explicit Subject(const QString& folder, int count)
        : students(count), adoc(QStringLiteral("adoc"), engine::defaultConnectionString()),
          list(QStringLiteral("ADOQ1"), data::Dataset::Kind::Query, &adoc),
          source(QStringLiteral("DSADOQ1"), &list, false)
    {
        adoc.setDirectory(folder);
        list.addSql(QStringLiteral("SELECT *"));
        list.addSql(QStringLiteral("FROM Student"));
        try {
            list.Open();
        } catch (const engine::EngineError& e) {
            die(e.message());
        }
        if (list.recordCount() != students)
            die(QStringLiteral("%1 rows read, %2 expected").arg(list.recordCount()).arg(students));
    }

    int students;
    data::DatabaseConnection adoc;
    data::Dataset list;
    data::DataSource source;
    std::vector<double> shows, pages, lasts; // ms
    int pageKey = Qt::Key_PageDown;
};

// (a) Binding a fresh grid, showing its window, up to the first paint.
double showOnce(Subject& s)
{
    s.list.First();
    Window w;
    PaintCounter counter;
    w.grid->viewport()->installEventFilter(&counter);
    const auto start = Clock::now();
    w.grid->setDataSource(&s.source);
    w.top.show();
    // The first paint comes once the window system has exposed the window.
    while (counter.paints == 0 && Clock::now() - start < std::chrono::seconds(10))
        QApplication::processEvents();
    if (g_accessible)
        readAsAssistiveTechnology(*w.grid);
    const double ms = milliseconds(Clock::now() - start);
    if (counter.paints == 0 || w.grid->cellText(0, 0).isEmpty())
        die(QStringLiteral("the grid was never painted"));
    QApplication::processEvents();
    return ms;
}

// (b) One page step, bouncing between the ends, with its repaint.
double pageOnce(Subject& s, Window& w, PaintCounter& counter)
{
    if (s.list.recNo() == s.list.recordCount() - 1)
        s.pageKey = Qt::Key_PageUp;
    else if (s.list.recNo() == 0)
        s.pageKey = Qt::Key_PageDown;
    const auto start = Clock::now();
    press(*w.grid, s.pageKey);
    repaint(*w.grid, counter);
    return milliseconds(Clock::now() - start);
}

// (c) From the first row, Ctrl+End and its repaint.
double lastOnce(Subject& s, Window& w, PaintCounter& counter)
{
    press(*w.grid, Qt::Key_Home, Qt::ControlModifier);
    repaint(*w.grid, counter);
    const auto start = Clock::now();
    press(*w.grid, Qt::Key_End, Qt::ControlModifier);
    repaint(*w.grid, counter);
    const double ms = milliseconds(Clock::now() - start);
    if (s.list.recNo() != s.list.recordCount() - 1)
        die(QStringLiteral("Ctrl+End did not reach the last row"));
    return ms;
}

// The sizes take turns at every step, so that the machine's changing load
// falls on all of them alike. The first round of each kind only warms up.
void measure(std::vector<std::unique_ptr<Subject>>& subjects, int runs, int steps)
{
    for (int run = 0; run <= runs; ++run)
        for (auto& s : subjects) {
            const double ms = showOnce(*s);
            if (run > 0)
                s->shows.push_back(ms);
        }

    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (auto& s : subjects) {
        windows.push_back(std::make_unique<Window>());
        counters.push_back(std::make_unique<PaintCounter>());
        Window& w = *windows.back();
        w.grid->viewport()->installEventFilter(counters.back().get());
        w.grid->setDataSource(&s->source);
        w.top.show();
        s->list.First();
    }
    QApplication::processEvents();
    for (int i = 0; i < steps + 10; ++i)
        for (size_t k = 0; k < subjects.size(); ++k) {
            const double ms = pageOnce(*subjects[k], *windows[k], *counters[k]);
            if (i >= 10)
                subjects[k]->pages.push_back(ms);
        }
    for (int run = 0; run <= runs; ++run)
        for (size_t k = 0; k < subjects.size(); ++k) {
            const double ms = lastOnce(*subjects[k], *windows[k], *counters[k]);
            if (run > 0)
                subjects[k]->lasts.push_back(ms);
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);

    std::vector<int> sizes{1000, 1000000};
    int runs = 30;
    int steps = 500;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-data"));
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--sizes" && hasValue) {
            sizes.clear();
            for (const QString& s : args[++i].split(u',', Qt::SkipEmptyParts))
                sizes.push_back(s.toInt());
        } else if (a == u"--runs" && hasValue) {
            runs = std::max(1, args[++i].toInt());
        } else if (a == u"--steps" && hasValue) {
            steps = std::max(1, args[++i].toInt());
        } else if (a == u"--cache" && hasValue) {
            cache = args[++i];
        } else if (a == u"--newdb" && hasValue) {
            newdb = args[++i];
        } else if (a == u"--accessible") {
            g_accessible = true;
        } else {
            std::fprintf(stderr, "usage: bench_grid [--sizes 1000,1000000] [--runs N] "
                                 "[--steps N] [--cache DIR] [--newdb PATH] [--accessible]\n");
            return 2;
        }
    }
    if (g_accessible)
        controls::installAccessibleInterfaces();
    if (sizes.empty() || std::any_of(sizes.begin(), sizes.end(), [](int n) { return n < 2; }))
        die(QStringLiteral("sizes must be at least 2"));

    std::vector<std::unique_ptr<Subject>> subjects;
    for (int students : sizes)
        subjects.push_back(std::make_unique<Subject>(
            bench::generatedDatabase("bench_grid", cache, newdb, students), students));
    measure(subjects, runs, steps);

    std::printf("%10s %10s %14s %14s %14s\n", "students", "show ms", "page med ms", "page p95 ms",
                "to last ms");
    for (const auto& s : subjects)
        std::printf("%10d %10.3f %14.3f %14.3f %14.3f\n", s->students, percentile(s->shows, 0.5),
                    percentile(s->pages, 0.5), percentile(s->pages, 0.95),
                    percentile(s->lasts, 0.5));
    const Subject& small = *subjects.front();
    const Subject& large = *subjects.back();
    if (subjects.size() > 1)
        std::printf("\n%d over %d students (medians): show %.2f, page step %.2f, jump to last "
                    "%.2f (target <= 1.3 each)\n",
                    large.students, small.students,
                    percentile(large.shows, 0.5) / percentile(small.shows, 0.5),
                    percentile(large.pages, 0.5) / percentile(small.pages, 0.5),
                    percentile(large.lasts, 0.5) / percentile(small.lasts, 0.5));
    std::printf("page step with repaint at %d students: p95 %.3f ms (target <= 16 ms)\n",
                large.students, percentile(large.pages, 0.95));
    return 0;
}
