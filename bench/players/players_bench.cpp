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
//
// How far the cost grows from 1,000 players to 100,000 is read from the in_turn benchmarks, not
// from the tables of one size each: this machine is shared, and a size timed alone for half a
// second catches a busy moment that the other sizes miss (the same build swung from 1.0 to 1.8).
// An in_turn benchmark times the sizes in rounds, 1,000, 10,000, 100,000 and back, each sample
// 100,000 messages (a hundred receives of 1,000 on rooms of their own, one of 100,000), and
// reports the median of the rounds' 100,000-against-1,000 ratios with the middle half of them
// (bench_growth::interleaved says why that holds still). Its samples count the processor time
// of the benchmark's thread, so that waiting for a core on a crowded machine is left out (see
// kSampleMessages). A spread wider than a few hundredths
// means the machine was too busy: run again. As a cross-check that does not depend on the
// machine at all, instructions.sh counts instructions and cache misses per message of the same
// samples under valgrind.

#include "game/mainwindowlogic.h"
#include "support/fakes.h"
#include "view/mainwindow.h"

#include "benchmemory.h"
#include "growthreport.h"

#include "qtbenchmain.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

struct Took {
    double seconds = 0;
    double cpuSeconds = 0;
};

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

    // One receive, handled, and whatever Qt deferred (the lists' layout) done: the seconds it
    // took, and the processor time this thread was given for it.
    Took receive(const std::string& text)
    {
        const double cpuStart = bench_growth::threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        m_connection.receive(text);
        settle();
        const auto end = std::chrono::steady_clock::now();
        return {std::chrono::duration<double>(end - start).count(),
                bench_growth::threadSeconds() - cpuStart};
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

// The receives of one size: the players coming in, moving on to watching, and leaving.
struct Texts {
    explicit Texts(int n)
        : size(n), competitors(messages("COMPETITOR", n)), watchers(messages("WATCHER", n)),
          deletes(messages("USER_DELETE", n))
    {
    }
    const std::string& of(Phase phase) const
    {
        return phase == Phase::Competitor ? competitors
               : phase == Phase::Watcher  ? watchers
                                          : deletes;
    }
    int size;
    std::string competitors;
    std::string watchers;
    std::string deletes;
};

// A room in which the players of `texts` stand where the phase's receive finds them.
std::unique_ptr<Room> roomBefore(Phase phase, bool withView, const Texts& texts)
{
    auto room = std::make_unique<Room>(withView);
    if (phase != Phase::Competitor)
        room->receive(texts.competitors);
    if (phase == Phase::UserDelete)
        room->receive(texts.watchers);
    return room;
}

// The receive that is measured, apart from the ones that set the room up, so that a count of
// instructions can be taken over it alone (see instructions.sh).
[[gnu::noinline]] Took measuredReceive(Room& room, const std::string& text)
{
    return room.receive(text);
}

void measure(benchmark::State& state, Phase phase, bool withView)
{
    const Texts texts(static_cast<int>(state.range(0)));
    const int n = texts.size;
    double total = 0;
    int pushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto room = roomBefore(phase, withView, texts);
        const int before = room->memoPushes();
        state.ResumeTiming();

        const double seconds = measuredReceive(*room, texts.of(phase)).seconds;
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

const std::vector<long> kSizes = {1000, 10000, 100000};
// Every sample of the sizes timed in turn handles as many messages as the largest receive: one
// receive of the largest size, a hundred of the smallest, each on a room of its own. A sample
// counts the processor time the benchmark's thread was given, not the time that passed: the
// machine often has more threads ready to run than cores, and the moments a sample waits for a
// core are no cost of the program's (what the other threads do to the shared caches still
// counts, which is what the rounds are for).
constexpr long kSampleMessages = 100000;

bench_growth::Sample sample(Phase phase, bool withView, const Texts& texts)
{
    bench_growth::Sample got;
    while (got.messages < kSampleMessages) {
        auto room = roomBefore(phase, withView, texts);
        got.seconds += measuredReceive(*room, texts.of(phase)).cpuSeconds;
        got.messages += texts.size;
    }
    return got;
}

// The growth figure that holds still on a busy machine: the sizes timed in turn, round after
// round (see bench_growth::interleaved).
void inTurn(benchmark::State& state, Phase phase, bool withView, int rounds)
{
    std::map<long, Texts> texts;
    for (const long size : kSizes)
        texts.emplace(size, Texts(static_cast<int>(size)));
    bench_growth::interleaved(state, kSizes, rounds, [&](long size) {
        return sample(phase, withView, texts.at(size));
    });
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
// watching), and after every one of them has left and the window has gone idle ("kept" figures
// are above the empty room).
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
        bench_qt::runUntilIdle();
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

// Named after the benchmarks above, so that a filter that picks those picks these too.
const bool registered = [] {
    const struct {
        const char* name;
        Phase phase;
    } phases[] = {{"competitor", Phase::Competitor},
                  {"watcher", Phase::Watcher},
                  {"user_delete", Phase::UserDelete}};
    for (const bool withView : {true, false})
        for (const auto& [name, phase] : phases) {
            const std::string title =
                std::string(withView ? "players/" : "logicOnly/") + name + "/in_turn";
            // The window's samples take several times as long: fewer rounds of them.
            const int rounds = withView ? 11 : 31;
            benchmark::RegisterBenchmark(title.c_str(), inTurn, phase, withView, rounds)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

} // namespace

namespace {

// --sample=VIEW/PHASE/SIZE (VIEW players or logicOnly, PHASE competitor, watcher or user_delete):
// one sample of the sizes timed in turn and nothing else, for a count of its instructions and
// cache misses under valgrind (see instructions.sh).
int sampleOnce(int argc, char** argv, std::string_view what)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const auto cut = [&what] {
        const auto slash = what.find('/');
        const std::string_view part = what.substr(0, slash);
        what = slash == std::string_view::npos ? std::string_view() : what.substr(slash + 1);
        return part;
    };
    const std::string_view view = cut();
    const std::string_view phaseName = cut();
    const std::string_view sizeText = cut();
    const std::map<std::string_view, Phase> phases = {{"competitor", Phase::Competitor},
                                                      {"watcher", Phase::Watcher},
                                                      {"user_delete", Phase::UserDelete}};
    int size = 0;
    const auto [end, error] =
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if ((view != "players" && view != "logicOnly") || !phases.count(phaseName) ||
        error != std::errc() || end != sizeText.data() + sizeText.size() || size <= 0 ||
        size > kSampleMessages || !what.empty()) {
        std::fprintf(stderr,
                     "--sample takes players or logicOnly, competitor, watcher or user_delete "
                     "and a size up to %ld, as in --sample=logicOnly/watcher/100000\n",
                     kSampleMessages);
        return 2;
    }
    const bench_growth::Sample got = sample(phases.at(phaseName), view == "players", Texts(size));
    std::printf("messages %ld\n", got.messages);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (const std::string_view arg = argv[i]; arg.starts_with("--sample="))
            return sampleOnce(argc, argv, arg.substr(9));
    bench_growth::GrowthReporter reporter;
    return bench_qt::runWithWidgets(argc, argv, &reporter);
}
