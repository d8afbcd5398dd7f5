// One program per user and data folder: the hand-over message, the guard, and the built program started as
// a second process.
#include <atomic>
#include <thread>

#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "app/shell/dravel_doc.h"
#include "engine/editing/kv_doc.h"
#include "app/shell/instance_guard.h"
#include "app/shell/tests/program_fixture.h"

namespace partivona::testing {
namespace {

TEST(HandOver, MessagesTakenWholeOrNotAtAll) {
    struct Case {
        QByteArray message;
        // No value means the message was refused. An empty list is a valid message from a start
        // without files, as in the first case.
        std::optional<std::vector<std::string>> paths;
    };
    QByteArray tooMany;
    // Running up to and including the limit makes one path too many. The message is otherwise well
    // formed and ended, so only the count can refuse it.
    for (int i = 0; i <= kMaxHandOverPaths; ++i) tooMany += "open\t/a" + QByteArray::number(i) + "\n";
    tooMany += "end\n";
    const Case cases[] = {
        {"end\n", std::vector<std::string>{}},
        {"open\t/home/u/a.zmf\nopen\t/tmp/b c.tpl\nend\n", std::vector<std::string>{"/home/u/a.zmf", "/tmp/b c.tpl"}},
        {"open\t/home/u/a.zmf\n", std::nullopt},             // not ended: incomplete
        {"open\trelative.zmf\nend\n", std::nullopt},         // only absolute paths
        {"open\t/a\x01.zmf\nend\n", std::nullopt},           // no control characters
        {"run\t/bin/sh\nend\n", std::nullopt},               // nothing but "open"
        {"open /a.zmf\nend\n", std::nullopt},
        {"\nend\n", std::nullopt},
        {tooMany, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(InstanceGuard::parseHandOver(c.message), c.paths) << c.message.toStdString();
}

// Two processes find each other only through this name. It has to come out the same for the same
// folder on each call and differ between folders.
TEST(HandOver, ServerNamesFollowTheDataFolder) {
    const QString a = InstanceGuard::serverName("/tmp/one");
    EXPECT_EQ(a, InstanceGuard::serverName("/tmp/one"));
    EXPECT_NE(a, InstanceGuard::serverName("/tmp/two"));
    EXPECT_LT(a.size(), 60);  // well inside a socket path
}

using InstanceTest = ProgramTest;

TEST_F(InstanceTest, TheFirstStartTakesTheLaterStartsPaths) {
    InstanceGuard guard;
    std::vector<std::vector<std::string>> received;
    // Nobody else holds the fixture's data folder, so this guard becomes the first. Paths handed
    // over later arrive through the callback.
    ASSERT_EQ(guard.start(data_.string(), {}, [&](const std::vector<std::string>& paths) { received.push_back(paths); }),
              InstanceGuard::Role::First);
    // This flag is read while the other thread runs, so it is atomic. The plain result beside it
    // is read only after the join.
    std::atomic<bool> done{false};
    bool handed = false;
    // The hand-over runs in a thread of its own because the guard receives through this thread's
    // event loop, which has to keep turning meanwhile.
    std::thread second([&] {
        handed = InstanceGuard::handOver(InstanceGuard::serverName(data_.string()), {"/x/a.zmf", "/x/b.tpl"}, 5000);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"/x/a.zmf", "/x/b.tpl"}));
    // Another data folder has no first start to hand to.
    EXPECT_FALSE(InstanceGuard::handOver(InstanceGuard::serverName((root_ / "other").string()), {}, 200));
}

// The built program, run as its own process.
class ProgramProcess : public ProgramTest {
protected:
    // Runs the program with the test's data folder, letting this process's event loop turn meanwhile.
    int run(const QStringList& arguments, int timeoutMs = 60000) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The same data folder as in this process, so the started program looks for the same first
        // start.
        env.insert("PARTIVONA_DATA_DIR", QString::fromStdString(data_.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProgram(QString::fromStdString((kProgramDir / "partivona").string()));
        process.setArguments(arguments);
        QEventLoop loop;
        // Connected before the start, so that an early end is not missed. A program that cannot be
        // started emits errorOccurred and never finished, hence both signals, and the timer bounds
        // the wait.
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        process.start();
        loop.exec();
        output = process.readAllStandardOutput() + process.readAllStandardError();
        // Still running here means that the time ran out. The process is killed and waited for,
        // since a QProcess should not be destroyed while its program runs.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        // The negative results keep a timeout (-1) and a crash (-2) apart from the program's own
        // exit codes.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    QByteArray output;
};

TEST_F(ProgramProcess, StartsWithTheSampleAndWritesItsSettings) {
    EXPECT_EQ(run({"--exit-after-idle", QString::fromStdString(kSample.string())}), 0) << output.toStdString();
    EXPECT_TRUE(fs::exists(data_ / "Partivona.ini"));
    EXPECT_TRUE(fs::exists(data_ / "Drum" / "DrumTbl.ini"));
    // The lock lasts only as long as the process, while the two settings files stay.
    EXPECT_FALSE(fs::exists(data_ / "Partivona.lock"));
}

TEST_F(ProgramProcess, ScreenshotSwitchWritesAPicture) {
    const fs::path shot = root_ / "shot.png";
    EXPECT_EQ(run({"--screenshot", QString::fromStdString(shot.string()), QString::fromStdString(kSample.string())}), 0)
        << output.toStdString();
    QImage picture(QString::fromStdString(shot.string()));
    // A missing or unreadable file gives a null picture, which makes the width below meaningless.
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 300);
    EXPECT_TRUE(output.contains(QByteArray::fromStdString(shot.string())));
}

TEST_F(ProgramProcess, ASecondStartHandsItsFileToTheFirst) {
    // Starting here first makes this process the one that holds the data folder.
    ASSERT_TRUE(start());
    ASSERT_EQ(app->documents().size(), 1u);
    // While the child runs, run() turns this process's event loop, which is what lets the program
    // here take the file. The child still ends with 0 after handing it over.
    EXPECT_EQ(run({"--exit-after-idle", QString::fromStdString(kTemplate.string())}), 0) << output.toStdString();
    // Lets the handed-over file finish opening before the documents are counted.
    settle();
    ASSERT_EQ(app->documents().size(), 2u);
    EXPECT_EQ(app->documents().back()->engine().GetPageNum() > 0, true);
    EXPECT_TRUE(app->documents().back()->GetPathName().empty());  // the template opened untitled
    // The second start wrote nothing of its own.
    EXPECT_FALSE(fs::exists(data_ / "Partivona.ini"));
}

}  // namespace
}  // namespace partivona::testing
