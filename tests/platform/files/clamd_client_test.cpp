// clamd over its socket: the configuration's socket, its answers, files handed over by descriptor to
// a real clamd of the test's own, and the ways a session goes wrong (nothing listening, a socket
// that never answers, one that isn't clamd, clamd killed in the middle), each within its bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/files/clamd_client.h"
#include "platform/files/native_path.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fake_socket.h"
#include "tests/support/fixture_drive.h"

namespace pylondex::platform {
namespace {

using namespace std::chrono_literals;
using testing::ClamdFixture;
using testing::FakeSocket;
using Verdict = ClamdAnswer::Verdict;

// Each configuration text with the socket path that must be found, or an empty one. Lines starting
// with # are skipped. Blanks, tabs and a trailing CR are trimmed. Only the exact LocalSocket key
// counts, not LocalSocketMode or LocalSocketGroup. The last LocalSocket wins. A relative path
// gives nothing. Quotes around the path are dropped. A TCP-only or empty text gives nothing.
TEST(ClamdConfiguration, LocalSocketIsFoundAsClamdReadsIt) {
  struct Case {
    const char* text;
    const char* socket;
  };
  const Case cases[] = {
      {"LocalSocket /run/clamav/clamd.ctl\n", "/run/clamav/clamd.ctl"},
      {"#LocalSocket /commented\nLocalSocket /real\n", "/real"},
      {"  LocalSocket\t/with/blanks  \r\n", "/with/blanks"},
      {"LocalSocketMode 666\nLocalSocketGroup clamav\n", ""},
      {"LocalSocket /first\nLocalSocket /last\n", "/last"},
      {"LocalSocket relative/path\n", ""},
      {"LocalSocket \"/quoted\"\n", "/quoted"},
      {"TCPSocket 3310\n", ""},
      {"", ""},
  };
  // The configuration text goes into the failure message so the failing case is seen.
  for (const Case& c : cases) EXPECT_EQ(LocalSocketOf(c.text), QString::fromUtf8(c.socket)) << c.text;
}

// An answer line is a number, a colon, an fd[n]: part and a result. OK gives Clean with no text, a
// name before FOUND gives Found with that name, and ERROR gives Error with the text between the id
// and ERROR, fd part included. An empty name before FOUND, a line without an id, an id that isn't
// a number, a missing fd part and an empty line are all refused.
TEST(ClamdAnswers, AreSplitIntoIdVerdictAndName) {
  struct Case {
    const char* line;
    bool parsed;
    quint64 id;
    Verdict verdict;
    const char* text;
  };
  const Case cases[] = {
      {"2: fd[10]: OK", true, 2, Verdict::Clean, ""},
      {"17: fd[12]: Win.Test.EICAR_HDB-1 FOUND", true, 17, Verdict::Found, "Win.Test.EICAR_HDB-1"},
      {"3: fd[9]: Can't open file or directory ERROR", true, 3, Verdict::Error, "fd[9]: Can't open file or directory"},
      {"4: fd[9]:  FOUND", false, 0, Verdict::Clean, ""},
      {"PONG", false, 0, Verdict::Clean, ""},
      {"x: fd[1]: OK", false, 0, Verdict::Clean, ""},
      {"5: something else", false, 0, Verdict::Clean, ""},
      {"", false, 0, Verdict::Clean, ""},
  };
  for (const Case& c : cases) {
    // The id and answer start fresh for each case; for a refused line their values are not
    // checked.
    quint64 id = 0;
    ClamdAnswer answer;
    ASSERT_EQ(ParseClamdAnswer(c.line, id, answer), c.parsed) << c.line;
    // A refused line has nothing more to compare.
    if (!c.parsed) continue;
    EXPECT_EQ(id, c.id) << c.line;
    EXPECT_EQ(answer.verdict, c.verdict) << c.line;
    EXPECT_EQ(answer.text, QString::fromUtf8(c.text)) << c.line;
  }
}

// The answers of one session, by tag.
struct Answers {
  // The last answer for a tag replaces any earlier one here; count is raised on every call, so a
  // repeated answer shows as count exceeding the number of tags.
  std::map<quint64, ClamdAnswer> byTag;
  int count = 0;
  // The receiver holds this object's address, so the Answers must outlive any session it is handed
  // to.
  ClamdSession::OnAnswer Receiver() {
    return [this](quint64 tag, const ClamdAnswer& answer) {
      byTag[tag] = answer;
      ++count;
    };
  }
};

// O_CLOEXEC keeps the descriptor from being inherited by processes started later, such as a clamd
// of the suite's own. A failed open gives -1, which every caller checks with ASSERT_GE.
int OpenForReading(const QString& path) { return ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC); }

// One real clamd serves the whole suite and is started once. A failed start is kept in started_
// and reported by each test's SetUp, rather than failing in suite setup where gtest would give no
// per-test reason.
class RealClamd : public ::testing::Test {
 protected:
  // Content the fixture's clamd is built with; a file holding exactly these bytes is answered
  // Found with kHashName.
  static inline const QByteArray kHashed = "holiday pictures, nothing else\n";

  static void SetUpTestSuite() {
    // The fixture is created with the hashed content so the signature exists before clamd starts.
    clamd_ = new ClamdFixture({kHashed});
    started_ = clamd_->Start();
  }
  static void TearDownTestSuite() {
    delete clamd_;
    clamd_ = nullptr;
  }
  void SetUp() override {
    // Without a clamd program every test here fails with the hint, before started_ is looked at.
    ASSERT_FALSE(ClamdFixture::Program().isEmpty()) << "clamd is missing: run scripts/install-deps.sh";
    ASSERT_TRUE(started_) << clamd_->Output().toStdString();
  }

  // Writes into the test's own temporary folder; the write is checked with EXPECT, so the path
  // comes back even when writing failed and the later open then fails the test.
  QString Write(const QString& name, const QByteArray& content) {
    const QString path = files_.path() + QLatin1Char('/') + name;
    EXPECT_TRUE(testing::WriteFile(path, content));
    return path;
  }

  static inline ClamdFixture* clamd_ = nullptr;
  static inline bool started_ = false;
  // Each test gets a new folder, removed with it when the fixture is destroyed.
  QTemporaryDir files_;
};

TEST_F(RealClamd, FilesHandedOverByDescriptorAreAnsweredEachByTheirTag) {
  // The body marker inside an otherwise harmless text must be found by the fixture's body
  // signature, wherever in the file it lies.
  const QByteArray body = QByteArray("%PDF-1.4 trailer ") + ClamdFixture::kBodyMarker + " end";
  // Tag to file path and expected signature name; an empty name means the file must be answered
  // Clean. The empty file must be answered Clean too.
  const std::map<quint64, std::pair<QString, QString>> files = {
      {1, {Write(QStringLiteral("clean.txt"), "nothing to see"), QString()}},
      {2, {Write(QStringLiteral("holiday.pdf"), body), ClamdFixture::kBodyName}},
      {3, {Write(QStringLiteral("pictures.txt"), kHashed), ClamdFixture::kHashName}},
      {4, {Write(QStringLiteral("empty"), {}), QString()}},
  };
  Answers answers;
  // Answers for this session land in answers; 10s is the bound each wait of the session may take.
  ClamdSession session(clamd_->Socket(), 10s, answers.Receiver());
  ASSERT_TRUE(session.Open());
  for (const auto& [tag, file] : files) {
    const int fd = OpenForReading(file.first);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(session.Submit(fd, tag));
    ::close(fd);  // the session holds its own
  }
  // Finish returns only once every submitted file is answered, or fails.
  ASSERT_TRUE(session.Finish());
  // Four files, four answers: none lost and none repeated.
  EXPECT_EQ(answers.count, 4);
  for (const auto& [tag, file] : files) {
    const ClamdAnswer& answer = answers.byTag[tag];
    // Clean or Found is told by whether a signature name was expected for the file.
    EXPECT_EQ(answer.verdict, file.second.isEmpty() ? Verdict::Clean : Verdict::Found) << file.first.toStdString();
    EXPECT_EQ(answer.text, file.second) << file.first.toStdString();
  }
}

// Each case opens a file, replaces its name with a link to the other file, hands over the
// descriptor and checks the verdict belongs to the opened content.
TEST_F(RealClamd, AFileSwappedForALinkAfterItWasOpenedIsReadAsOpened) {
  // Both ways round: what clamd reads is the file that was opened, never what the name leads to now.
  const QByteArray bad = QByteArray("x ") + ClamdFixture::kBodyMarker;
  const QString cleanTarget = Write(QStringLiteral("clean-elsewhere"), "harmless");
  const QString badTarget = Write(QStringLiteral("bad-elsewhere"), bad);
  struct Case {
    QByteArray opened;
    QString linkTo;
    Verdict expected;
  };
  // Clean content with the name then leading to the bad file must stay Clean; bad content with the
  // name leading to the clean file must stay Found.
  const Case cases[] = {{"harmless too", badTarget, Verdict::Clean}, {bad, cleanTarget, Verdict::Found}};
  for (const Case& c : cases) {
    // Both cases reuse the name swapped; the unlink at the end of each pass frees it for the next.
    const QString path = Write(QStringLiteral("swapped"), c.opened);
    const int fd = OpenForReading(path);
    ASSERT_GE(fd, 0);
    // The name is removed while the descriptor stays open, so the descriptor still reaches the
    // first file's content.
    ASSERT_EQ(::unlink(NativePath(path).constData()), 0);
    // The name now leads elsewhere; clamd, given only the descriptor, must not go by the name.
    ASSERT_EQ(::symlink(NativePath(c.linkTo).constData(), NativePath(path).constData()), 0);
    Answers answers;
    ClamdSession session(clamd_->Socket(), 10s, answers.Receiver());
    ASSERT_TRUE(session.Open());
    EXPECT_TRUE(session.Submit(fd, 7));
    ::close(fd);
    // The session is finished before the link is removed, so clamd has answered while the name
    // still led elsewhere.
    ASSERT_TRUE(session.Finish());
    EXPECT_EQ(answers.byTag[7].verdict, c.expected);
    ::unlink(NativePath(path).constData());
  }
}

// Three hundred files through one session, each closed right after it is handed over, must each
// get exactly one answer under their own tag.
TEST_F(RealClamd, ManyFilesWithSeveralInFlightLoseNoAnswer) {
  constexpr int kFiles = 300;
  Answers answers;
  // Unlike the other sessions this one is built with a further argument, 8.
  ClamdSession session(clamd_->Socket(), 10s, answers.Receiver(), 8);
  ASSERT_TRUE(session.Open());
  for (int i = 0; i < kFiles; ++i) {
    // Every 37th file holds the body marker: files 0, 37, 74, up to 296, nine in all, must be
    // Found; the rest are Clean.
    const QByteArray content = i % 37 == 0 ? QByteArray(ClamdFixture::kBodyMarker) : QByteArray::number(i);
    const int fd = OpenForReading(Write(QString::number(i), content));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(session.Submit(fd, static_cast<quint64>(i)));
    ::close(fd);
  }
  ASSERT_TRUE(session.Finish());
  // ASSERT here, so a lost answer stops the test before 300 per-file checks each report a miss.
  ASSERT_EQ(answers.count, kFiles);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(answers.byTag[static_cast<quint64>(i)].verdict, i % 37 == 0 ? Verdict::Found : Verdict::Clean) << i;
  }
  // With every answer in, no tag may stay on the unanswered list.
  EXPECT_TRUE(session.Unanswered().empty());
}

// Uses a clamd of its own, not the suite's, since it is killed mid-test.
TEST(ClamdGoneAway, KilledInTheMiddleEndsTheSessionWithTheUnansweredKept) {
  ASSERT_FALSE(ClamdFixture::Program().isEmpty()) << "clamd is missing: run scripts/install-deps.sh";
  ClamdFixture clamd;
  ASSERT_TRUE(clamd.Start()) << clamd.Output().toStdString();
  QTemporaryDir files;
  ASSERT_TRUE(testing::WriteFile(files.path() + QStringLiteral("/a"), "a"));
  Answers answers;
  // A 5s bound, so the waits after the kill end within it.
  ClamdSession session(clamd.Socket(), 5s, answers.Receiver());
  ASSERT_TRUE(session.Open());
  const int fd = OpenForReading(files.path() + QStringLiteral("/a"));
  ASSERT_TRUE(session.Submit(fd, 1));
  // The first file is answered before the kill, so exactly one answer is expected at the end.
  ASSERT_TRUE(session.Finish());
  clamd.Kill();
  // Whatever is handed over now has no one to answer it.
  bool submitted = true;
  // The same descriptor goes in again under tags 2 to 5; the loop stops at the first Submit the
  // session refuses.
  for (quint64 tag = 2; tag < 6 && submitted; ++tag) submitted = session.Submit(fd, tag);
  // Either some Submit was refused or, with all four taken, Finish must fail; && calls Finish only
  // in the second case.
  EXPECT_FALSE(submitted && session.Finish());
  ::close(fd);
  // The session's failure is told as Lost, not TimedOut, although a bound was set.
  EXPECT_EQ(session.Failure(), ClamdFailure::Lost);
  EXPECT_EQ(answers.count, 1);
  EXPECT_FALSE(session.IsOpen());
  // A session that failed refuses any further file; descriptor 0 is never used since nothing is
  // sent.
  EXPECT_FALSE(session.Submit(0, 9));  // a failed session takes nothing more
}

// A fake socket plays each wrong peer; Open must fail with the failure told apart, and do so well
// within the test's time limit.
TEST(ClamdMissing, EachWayItFailsIsToldApartWithinTheBound) {
  struct Case {
    const char* what;
    QByteArray reply;
    bool close;
    ClamdFailure expected;
  };
  // Silence gives TimedOut. Any other protocol gives NotClamd, whether the peer closes or stays,
  // and so does text ending in a NUL, the terminator clamd itself uses. A peer that closes at once
  // without a word gives Lost.
  const Case cases[] = {
      {"never answers", {}, false, ClamdFailure::TimedOut},
      {"answers in another protocol", "HTTP/1.0 400 Bad Request\r\n\r\n", true, ClamdFailure::NotClamd},
      {"answers in another protocol and stays", "SSH-2.0-OpenSSH_9.2\r\n", false, ClamdFailure::NotClamd},
      {"answers nonsense with clamd's terminator", QByteArray("UNKNOWN COMMAND\0", 16), false, ClamdFailure::NotClamd},
      {"closes at once", {}, true, ClamdFailure::Lost},
  };
  for (const Case& c : cases) {
    FakeSocket fake(c.reply, c.close);
    ASSERT_TRUE(fake.IsBound());
    Answers answers;
    // A 300ms bound, so every case here ends in a fraction of a second.
    ClamdSession session(fake.Path(), 300ms, answers.Receiver());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.Open()) << c.what;
    EXPECT_EQ(session.Failure(), c.expected) << c.what;
    // 5s is far above the 300ms bound, leaving room for a slow machine while still catching a wait
    // without bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
  }

  // Nothing at the path, or no path at all.
  for (const QString& path : {QStringLiteral("/nonexistent/clamd.sock"), QString()}) {
    // With no path, or a path where nothing listens, the failure is NoClamd, told apart from a
    // peer that misbehaves.
    ClamdSession session(path, 300ms, [](quint64, const ClamdAnswer&) {});
    EXPECT_FALSE(session.Open());
    EXPECT_EQ(session.Failure(), ClamdFailure::NoClamd);
  }
}

// The fake peer gives the reply Open needs and then stays silent.
TEST(ClamdMissing, ASocketThatPongsButNeverAnswersAFileTimesOutWithTheFileUnanswered) {
  // The reply has its NUL as the 8th byte, which is why the length is passed.
  FakeSocket fake(QByteArray("1: PONG\0", 8), false);
  ASSERT_TRUE(fake.IsBound());
  QTemporaryDir files;
  ASSERT_TRUE(testing::WriteFile(files.path() + QStringLiteral("/a"), "a"));
  Answers answers;
  ClamdSession session(fake.Path(), 300ms, answers.Receiver());
  ASSERT_TRUE(session.Open());
  const int fd = OpenForReading(files.path() + QStringLiteral("/a"));
  EXPECT_TRUE(session.Submit(fd, 42));
  ::close(fd);
  // No answer comes for the file, so Finish fails after the 300ms bound.
  EXPECT_FALSE(session.Finish());
  EXPECT_EQ(session.Failure(), ClamdFailure::TimedOut);
  // The unanswered tag is kept for the caller, and the receiver was never called.
  EXPECT_EQ(session.Unanswered(), std::vector<quint64>{42});
  EXPECT_EQ(answers.count, 0);
}

}  // namespace
}  // namespace pylondex::platform
