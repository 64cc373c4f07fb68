// A logged-in client (logic and real windows, offscreen) and our server program on loopback;
// each iteration kills the server, starts it again on the same database and port, and times
// how long the client takes, by itself, to be back in its room: from the kill to the room's
// lists showing the player again. The client's first pause is one second, so that is the
// floor; a server that is not yet listening at the first attempt costs the next pause (two
// seconds more). Counters: the server's own restart time and the attempts the client made.
//
//   quizmint_bench_reconnect [--benchmark_repetitions=N]

#include "app/client.h"
#include "serverprogram.h"
#include "support/eventwait.h"
#include "support/fakes.h"

#include "qtbenchmain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

namespace {

constexpr std::string_view kRoom = "$2.20/$4.00";

std::filesystem::path pathOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

bool backInRoom(app::Client& client)
{
    auto& form1 = client.form1();
    const auto& watching = form1.form()["lstWatch"].items().toVector();
    return form1.session().phase() == game::ServerSession::Phase::LoggedIn &&
           form1.form()["pnlQuestion"].visible() &&
           std::find(watching.begin(), watching.end(), "alice") != watching.end();
}

void BM_BackInRoomAfterServerRestart(benchmark::State& state)
{
    QTemporaryDir data, exe, config;
    const QString database = data.filePath(QStringLiteral("demo.sqlite"));
    const QString key = data.filePath(QStringLiteral("bots.key"));
    auto server = std::make_unique<e2e::ServerProgram>(database, key);
    const quint16 port = server->waitReady();
    if (port == 0) {
        state.SkipWithError("the server did not start");
        return;
    }

    std::ofstream(pathOf(exe) / "login.dat").flush();
    testing_support::FakeDialogs dialogs;
    testing_support::RecordingShell shell;
    app::Client::Options options;
    options.settings.ServerHost = "127.0.0.1";
    options.port = port;
    options.executableFolder = pathOf(exe);
    options.configFolder = pathOf(config);
    options.dialogs = &dialogs;
    options.shell = &shell;
    app::Client client(options);
    client.show();
    auto& form = client.form1().form();
    testing_support::waitUntil([&] { return form["Timer1"].tag() > 0; }, 5000);
    form["txtUserName"].setText("alice");
    form["txtPassword"].setText("alice");
    form["combobox1"].setItemIndex(form["combobox1"].items().indexOfIgnoringCase(kRoom));
    client.form1().loginPanel().logIn();
    if (!testing_support::waitUntil([&] { return backInRoom(client); }, 10000)) {
        state.SkipWithError("the first login did not reach the room");
        return;
    }

    double restartSeconds = 0;
    double attempts = 0;
    for (auto _ : state) {
        const auto killed = std::chrono::steady_clock::now();
        server->kill();
        server = std::make_unique<e2e::ServerProgram>(database, key, port);
        if (server->waitReady() != port) {
            state.SkipWithError("the server did not come back on its port");
            return;
        }
        restartSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
        int lastAttempt = 0;
        const bool back = testing_support::waitUntil(
            [&] {
                lastAttempt = std::max(lastAttempt, client.form1().session().attempt());
                return backInRoom(client);
            },
            60000);
        if (!back) {
            state.SkipWithError("the client did not come back");
            return;
        }
        attempts += lastAttempt;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
    }
    state.counters["server_restart_s"] =
        benchmark::Counter(restartSeconds, benchmark::Counter::kAvgIterations);
    state.counters["attempts"] = benchmark::Counter(attempts, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BackInRoomAfterServerRestart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    return bench_qt::runWithWidgets(argc, argv);
}
