// What a crowded room costs the client: one receive of N player messages (COMPETITOR, then
// WATCHER for the same players, then USER_DELETE), handled by the real main window
// (MainWindowLogic, the binder and the widgets, offscreen) while a question is open, timed per
// message with the deferred list layout included. Beside it, the cost of appending one plain item
// to a QListWidget, the floor that any list view pays.
//
// logicOnly runs the same receives without any window: the logic's own share.
//
// Counters: per_message (seconds per message, the figure to compare) and memo_pushes (how often
// the question memo's text was pushed into its widget during the receive: the question does not
// change, so it must stay 0).

#include "game/mainwindowlogic.h"
#include "support/fakes.h"
#include "view/mainwindow.h"

#include "benchmemory.h"
#include "growthreport.h"

#include "qtbenchmain.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A secret store that is never asked: nobody logs in through the login file here.
class NoSecrets final : public game::SecretStore {
public:
    std::optional<std::string> protect(std::string_view secret) override
    {
        return std::string(secret);
    }
    bool isProtected(std::string_view) const override { return false; }
    std::optional<std::string> unprotect(std::string_view) override { return std::nullopt; }
};

std::string playerName(int i)
{
    std::string digits = std::to_string(i);
    return "player" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

std::string messages(const char* tag, int n)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 24);
    for (int i = 0; i < n; ++i) {
        text += tag;
        text += ' ';
        text += playerName(i);
        text += "***";
    }
    return text;
}

// The main window with alice logged in to the free room and a question open.
class Room {
public:
    explicit Room(bool withView = true)
    {
        std::ofstream(folder() / "login.dat").flush();
        m_form1 = std::make_unique<game::MainWindowLogic>(
            game::MainWindowLogic::Dependencies{m_connection, m_dialogs, m_shell, m_application,
                                                m_secrets, common::Settings{}, folder()});
        if (withView) {
            m_window = std::make_unique<view::MainWindow>(*m_form1, m_dialogs);
            m_window->show();
        }
        auto& form = m_form1->form();
        form["Timer1"].setEnabled(false);
        form["txtUserName"].setText("alice");
        form["combobox1"].setItemIndex(1);
        m_form1->loginPanel().logIn();
        m_connection.connect();
        m_connection.receive("LOGIN_SUCCESSFUL***COMPETITOR alice***"
                             "CURRENT_QUESTION Which planet is largest?  A) Mars  B) Venus  "
                             "C) Jupiter  D) Mercury***");
        settle();
    }

    // One receive, handled, and whatever Qt deferred (the lists' layout) done.
    double receive(const std::string& text)
    {
        const auto start = std::chrono::steady_clock::now();
        m_connection.receive(text);
        settle();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    static void settle() { QCoreApplication::processEvents(); }
    int memoPushes() const { return m_window ? m_window->binder().textPushes("Memo1") : 0; }

private:
    std::filesystem::path folder() const { return m_folder.path().toStdString(); }

    QTemporaryDir m_folder;
    testing_support::FakeConnection m_connection;
    testing_support::FakeDialogs m_dialogs;
    testing_support::RecordingShell m_shell;
    testing_support::FakeApplication m_application;
    NoSecrets m_secrets;
    std::unique_ptr<game::MainWindowLogic> m_form1;
    std::unique_ptr<view::MainWindow> m_window;
};

enum class Phase { Competitor, Watcher, UserDelete };

void measure(benchmark::State& state, Phase phase, bool withView)
{
    const int n = static_cast<int>(state.range(0));
    const std::string competitors = messages("COMPETITOR", n);
    const std::string watchers = messages("WATCHER", n);
    const std::string deletes = messages("USER_DELETE", n);
    double total = 0;
    int pushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto room = std::make_unique<Room>(withView);
        if (phase != Phase::Competitor)
            room->receive(competitors);
        if (phase == Phase::UserDelete)
            room->receive(watchers);
        const int before = room->memoPushes();
        state.ResumeTiming();

        const double seconds = room->receive(phase == Phase::Competitor ? competitors
                                             : phase == Phase::Watcher  ? watchers
                                                                        : deletes);
        state.SetIterationTime(seconds);
        total += seconds;

        state.PauseTiming();
        pushes += room->memoPushes() - before;
        room.reset();
        state.ResumeTiming();
    }
    state.counters["per_message"] =
        benchmark::Counter(total / (static_cast<double>(state.iterations()) * n));
    state.counters["memo_pushes"] = pushes;
    state.SetItemsProcessed(state.iterations() * n);
}

void players(benchmark::State& state, Phase phase)
{
    measure(state, phase, true);
}

// The same receives with no window at all: the logic's share of the figures above.
void logicOnly(benchmark::State& state, Phase phase)
{
    measure(state, phase, false);
}

void plainAppend(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QString::fromStdString(playerName(i));
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<QListWidget>();
        list->resize(181, 101);
        list->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (const QString& name : names)
            list->addItem(name);
        QCoreApplication::processEvents();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;

        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["per_message"] =
        benchmark::Counter(total / (static_cast<double>(state.iterations()) * n));
    state.SetItemsProcessed(state.iterations() * n);
}

using bench_memory::heapInUse;
using bench_memory::residentBytes;

// What a crowded room leaves behind in the real window once everyone has left: resident memory
// and heap in use with the room open and empty, with N players in it (half of them moved on to
// watching), and after every one of them has left ("kept" figures are above the empty room).
void roomMemory(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto room = std::make_unique<Room>(true);
        const double empty = residentBytes();
        const double heapEmpty = heapInUse();
        room->receive(messages("COMPETITOR", n));
        room->receive(messages("WATCHER", n / 2));
        const double crowded = residentBytes();
        std::string leave;
        for (int i = 0; i < n; ++i)
            leave += "USER_DELETE " + playerName(i) + "***";
        room->receive(leave);
        state.counters["crowded_bytes"] = crowded - empty;
        state.counters["kept_after_leaving"] = residentBytes() - empty;
        state.counters["heap_kept_after_leaving"] = heapInUse() - heapEmpty;
    }
}
BENCHMARK(roomMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(players, competitor, Phase::Competitor)->Apply(sizes);
BENCHMARK_CAPTURE(players, watcher, Phase::Watcher)->Apply(sizes);
BENCHMARK_CAPTURE(players, user_delete, Phase::UserDelete)->Apply(sizes);
BENCHMARK(plainAppend)->Apply(sizes);
BENCHMARK_CAPTURE(logicOnly, competitor, Phase::Competitor)->Apply(sizes);
BENCHMARK_CAPTURE(logicOnly, watcher, Phase::Watcher)->Apply(sizes);
BENCHMARK_CAPTURE(logicOnly, user_delete, Phase::UserDelete)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    bench_growth::GrowthReporter reporter;
    return bench_qt::runWithWidgets(argc, argv, &reporter);
}
