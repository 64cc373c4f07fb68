// A transaction log's arrival in the real records window (TransactionRecords, the binder and
// the widgets, offscreen) at three sizes, beside a plain find(";;;") pass over the same bytes.
// FirstShowing builds, shows and paints a new window for every log, as the first use of the
// window after start-up does (the window asks for its log when it is shown, so it has been
// painted once before the log can come); Again replaces the previous showing's log in the same
// window.
//
// An arrival is measured in two parts:
// - up to the window being ready to paint: the log parsed, the list filled in its combo box and
//   the first record put into the widgets, Qt told of every change. This is the figure held
//   against the plain pass: find_share (the plain pass's time over this part's time, on the same
//   text in the same run) and per_record (seconds per record, to hold against the same case at
//   another size).
//   Within it, parse_fill_share holds the plain pass against the parse and the list's filling
//   alone, up to the moment the first record starts going into the other widgets: what is left
//   (the question's text laid out in the memo, the labels) costs the same for any size of log.
// - the paint that follows (paint, seconds per arrival): Qt redrawing the controls whose texts
//   changed, the same for any size of log. With it: painted_find_share, painted_per_record.
//
// Memory: what the process keeps (resident pages) once a 100,000-record log has come and been
// replaced by a one-record log, and once its window is gone; and the heap still in use once
// the one-record log has replaced it (what the program holds on to, whatever the allocator
// does with the rest).

#include "logs.h"

#include "account/transactionrecords.h"
#include "common/form.h"
#include "net/connection.h"
#include "view/qtdialogs.h"
#include "view/recordswindow.h"

#include "benchmemory.h"

#include "qtbenchmain.h"

#include <benchmark/benchmark.h>

#include <QPixmap>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

using bench_logs::makeLog;
using bench_logs::NoConnection;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The floor: every terminator found once, in order.
double findPass(std::string_view text)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t found = 0;
    for (std::size_t at = text.find(";;;"); at != std::string_view::npos;
         at = text.find(";;;", at + 3))
        ++found;
    benchmark::DoNotOptimize(found);
    return seconds(start);
}

// Passes everything the form tells on to the widgets, and notes when a control other than the
// list first changes: the parse and the list's filling are over then.
class FirstRecordWatch final : public common::FormObserver {
public:
    explicit FirstRecordWatch(common::Form& form) : m_form(form), m_next(form.observer())
    {
        m_form.setObserver(this);
    }
    ~FirstRecordWatch() override { m_form.setObserver(m_next); }
    FirstRecordWatch(const FirstRecordWatch&) = delete;
    FirstRecordWatch& operator=(const FirstRecordWatch&) = delete;

    void arm() { m_at.reset(); }
    std::optional<std::chrono::steady_clock::time_point> at() const { return m_at; }

    void propertyChanged(common::Control& control, common::Property property) override
    {
        if (!m_at && control.name() != "cmbRecords")
            m_at = std::chrono::steady_clock::now();
        m_next->propertyChanged(control, property);
    }
    void itemInserted(common::Control& control, int index) override
    {
        m_next->itemInserted(control, index);
    }
    void itemRemoved(common::Control& control, int index) override
    {
        m_next->itemRemoved(control, index);
    }
    void itemsReset(common::Control& control) override { m_next->itemsReset(control); }
    void focusRequested(common::Control& control) override { m_next->focusRequested(control); }
    void closeRequested(common::Form& form) override { m_next->closeRequested(form); }

private:
    common::Form& m_form;
    common::FormObserver* m_next;
    std::optional<std::chrono::steady_clock::time_point> m_at;
};

// The records window with its logic, shown (not modally: nothing waits for it to close).
struct Window {
    Window() : logic(connection, dialogs), widgets(logic, dialogs)
    {
        logic.prepareForShowing();
        widgets.show();
        QCoreApplication::processEvents();
        // In front of the widgets' binder, which the first showing sets up.
        watch.emplace(logic.form());
    }

    // One log's arrival, handled, and Qt's deferred work done.
    void receive(std::string payload)
    {
        logic.receiveLog(std::move(payload));
        QCoreApplication::processEvents();
    }

    NoConnection connection;
    view::QtDialogs dialogs;
    account::TransactionRecords logic;
    view::RecordsWindow widgets;
    std::optional<FirstRecordWatch> watch;
};

void arrive(benchmark::State& state, bool firstShowing)
{
    const int records = static_cast<int>(state.range(0));
    const std::string log = makeLog(records);
    double total = 0;
    double readyTotal = 0;
    double filledTotal = 0;
    double floor = 0;
    auto window = std::make_unique<Window>();
    for (auto _ : state) {
        state.PauseTiming();
        if (firstShowing) {
            window.reset();
            window = std::make_unique<Window>();
        } else {
            window->logic.prepareForShowing();
            QCoreApplication::processEvents();
        }
        std::string payload = log;
        floor += findPass(log);
        state.ResumeTiming();

        window->watch->arm();
        const auto start = std::chrono::steady_clock::now();
        window->logic.receiveLog(std::move(payload));
        const double ready = seconds(start);
        // Nothing but the list changed (the same first record again): all of it was filling.
        const auto firstRecord = window->watch->at();
        filledTotal += firstRecord ? std::chrono::duration<double>(*firstRecord - start).count()
                                   : ready;
        QCoreApplication::processEvents();
        const double took = seconds(start);
        state.SetIterationTime(ready);
        total += took;
        readyTotal += ready;
    }
    if (!window->logic.records() || static_cast<int>(window->logic.records()->size()) != records ||
        window->logic.form()["cmbRecords"].items().count() != records)
        state.SkipWithError("wrong record count");
    const double runs = static_cast<double>(state.iterations());
    state.counters["per_record"] = readyTotal / (runs * records);
    state.counters["find_share"] = floor / readyTotal;
    state.counters["parse_fill_share"] = floor / filledTotal;
    state.counters["paint"] = (total - readyTotal) / runs;
    state.counters["painted_per_record"] = total / (runs * records);
    state.counters["painted_find_share"] = floor / total;
    state.counters["records"] = records;
}

void FirstShowing(benchmark::State& state)
{
    arrive(state, true);
}

void Again(benchmark::State& state)
{
    arrive(state, false);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(FirstShowing)->Apply(sizes);
BENCHMARK(Again)->Apply(sizes);

using bench_memory::heapInUse;
using bench_memory::residentBytes;

// Resident memory before a big log arrives, while it is shown, after a one-record log has
// replaced it (and the window has gone idle), and after the window has gone. "kept" figures
// are what stays above "before".
void BigLogMemory(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double before = residentBytes();
        auto window = std::make_unique<Window>();
        const double empty = residentBytes();
        const double inUseEmpty = heapInUse();
        window->receive(makeLog(records));
        const double shown = residentBytes();
        window->logic.prepareForShowing();
        window->receive(makeLog(1));
        bench_qt::runUntilIdle();
        const double replaced = residentBytes();
        const double inUseReplaced = heapInUse();
        window.reset();
        QCoreApplication::processEvents();
        const double gone = residentBytes();
        state.counters["window_bytes"] = empty - before;
        state.counters["shown_bytes"] = shown - before;
        state.counters["kept_after_small_log"] = replaced - empty;
        state.counters["kept_after_window"] = gone - before;
        state.counters["heap_kept_after_small_log"] = inUseReplaced - inUseEmpty;
    }
}
BENCHMARK(BigLogMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// QUIZMINT_RECORDS_SHOT=FILE.png: the window as a 1,000-record log leaves it, saved before the
// benchmarks run, so that two builds' pictures can be compared pixel for pixel.
void saveShot(const char* path)
{
    Window window;
    window.receive(makeLog(1000));
    if (!window.widgets.grab().save(QString::fromLocal8Bit(path)))
        std::fprintf(stderr, "could not save %s\n", path);
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* shot = std::getenv("QUIZMINT_RECORDS_SHOT"); shot && *shot) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        saveShot(shot);
        return 0;
    }
    return bench_qt::runWithWidgets(argc, argv);
}
