// The privileged helper's decisions, over D-Bus as the window meets them: the helper's object and a
// stand-in for polkit's authority on a bus of the test's own, and the window's client calling.
#include "helper/helper_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <vector>

#include "admin/helper_client.h"
#include "admin/helper_names.h"
#include "helper/polkit_authority.h"
#include "protect/passwords.h"
#include "protect/udev_rules.h"
#include "tests/support/fake_udevadm.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/lock_values.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_home.h"

namespace pylondex::helper {
namespace {

// Thirty seconds is the longest any single answer is waited for before the test records it as
// missing.
constexpr int kAnswerMs = 30000;

// Answers every CheckAuthorization as told, and notes what it was asked.
class StandInAuthority : public QDBusVirtualObject {
 public:
  // One recorded CheckAuthorization call: the subject's kind and its "name" detail, the action id
  // and the flags word.
  struct Question {
    QString subjectKind;
    QString busName;
    QString action;
    uint flags = 0;
  };

  // Carried in the next replies as polkit's is-authorized and is-challenge booleans; tests set
  // them before asking.
  bool authorized = true;
  bool challenge = false;
  // Every question in arrival order; tests compare its size to count how often polkit was
  // consulted.
  std::vector<Question> asked;

  QString introspect(const QString&) const override { return {}; }

  // Only CheckAuthorization is answered; any other member returns false and is left unhandled
  // here.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("CheckAuthorization")) return false;
    const QVariantList arguments = message.arguments();
    Question question;
    // Argument 0 is the subject structure (kind, details map), argument 1 the action id and
    // argument 3 the flags; argument 2 is not read.
    const QDBusArgument subject = arguments.value(0).value<QDBusArgument>();
    QVariantMap details;
    subject.beginStructure();
    subject >> question.subjectKind >> details;
    subject.endStructure();
    question.busName = details.value(QStringLiteral("name")).toString();
    question.action = arguments.value(1).toString();
    question.flags = arguments.value(3).toUInt();
    asked.push_back(question);

    // The reply is polkit's authorization result structure: authorized, challenge and an empty
    // details map.
    QDBusArgument result;
    result.beginStructure();
    result << authorized << challenge << QMap<QString, QString>();
    result.endStructure();
    QDBusMessage reply = message.createReply();
    reply << QVariant::fromValue(result);
    // The message counts as handled only if the reply could be sent.
    return connection.send(reply);
  }
};

class HelperServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.IsRunning()) << "dbus-daemon did not start";
    QDBusConnection authorityBus = bus_.Connect(QStringLiteral("authority"));
    ASSERT_TRUE(authorityBus.registerVirtualObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), &standIn_));
    ASSERT_TRUE(authorityBus.registerService(QStringLiteral("org.freedesktop.PolicyKit1")));

    QDBusConnection helperBus = bus_.Connect(QStringLiteral("helper"));
    authority_ = std::make_unique<PolkitAuthority>(helperBus);
    service_ = std::make_unique<HelperService>(helperBus, *authority_);
    // ExportAllSlots makes the service's public slots callable as D-Bus methods under kObjectPath.
    ASSERT_TRUE(helperBus.registerObject(kObjectPath, service_.get(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(helperBus.registerService(kBusName));

    // A third connection gives the client a unique bus name of its own, which the lock test later
    // expects as the subject polkit was asked about.
    clientBus_ = std::make_unique<QDBusConnection>(bus_.Connect(QStringLiteral("client")));
    client_ = std::make_unique<HelperClient>(*clientBus_);
  }

  // Asks through the client and waits, with a bound, for the answer.
  ChangeOutcome Ask(const std::function<void(QObject*, ProtectedChanges::Answer)>& ask) {
    std::optional<ChangeOutcome> answer;
    QObject context;
    ask(&context, [&answer](ChangeOutcome outcome) { answer = outcome; });
    // The loop spins the event loop in slices of at most 50 ms, so the deadline is checked even
    // when no events arrive.
    const QDeadlineTimer deadline(kAnswerMs);
    while (!answer && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!answer) ADD_FAILURE() << "no answer in time";
    // After a timeout the failure is already recorded and Unavailable is returned, so the caller's
    // comparison fails with a readable value.
    return answer.value_or(ChangeOutcome::Unavailable);
  }

  // Stores the password straight through RegistrySettingNames, bypassing the helper, so a test
  // starts from a known password without a bus round trip.
  void SetPasswordDirectly(const QString& password) { ASSERT_TRUE(StorePassword(password, RegistrySettingNames())); }

  // Members are destroyed in reverse order: the client and its connection go first, then the
  // service and authority, all before the private bus that carries them.
  testing::TempHome home_;
  testing::FixtureSystem system_;
  testing::FakeUdevadm udevadm_;
  testing::PrivateBus bus_;
  StandInAuthority standIn_;
  std::unique_ptr<PolkitAuthority> authority_;
  std::unique_ptr<HelperService> service_;
  std::unique_ptr<QDBusConnection> clientBus_;
  std::unique_ptr<HelperClient> client_;
};

// What a decision case prepares before the lock is asked for.
enum class Precondition { None, UsbStorageAttached, RulesFolderUnwritable };

struct DecisionCase {
  const char* name;
  bool authorized;
  bool challenge;
  const char* password;  // the password given with the lock
  Precondition precondition;
  // The outcome expected back; only Done may leave the rules file, the "lock" setting and a
  // write-protect value behind.
  ChangeOutcome outcome;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const DecisionCase& decision, std::ostream* out) { *out << decision.name; }

class LockDecisionTest : public HelperServiceTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(LockDecisionTest, OnlyPolkitsYesWithTheRightPasswordAndNoStickLocks) {
  const DecisionCase& decision = GetParam();
  // Every case stores "secret"; the WrongPassword case sends "Secret", so a difference in letter
  // case alone must be refused.
  SetPasswordDirectly(QStringLiteral("secret"));
  standIn_.authorized = decision.authorized;
  standIn_.challenge = decision.challenge;
  // With a volume named STICK present, locking must answer UsbStorageAttached and leave the
  // setting at "none".
  if (decision.precondition == Precondition::UsbStorageAttached) system_.AddVolume(QStringLiteral("STICK"));
  if (decision.precondition == Precondition::RulesFolderUnwritable) {
    // A file where the rules folder should be: the rules can't be written, whoever asks.
    QDir().mkpath(QFileInfo(home_.UdevRulesDir()).path());
    // Opening for writing creates an empty file at the rules folder's own path.
    QFile blocker(home_.UdevRulesDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }

  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              client_->SetAccessControl(true, QString::fromUtf8(decision.password), context, std::move(answer));
            }),
            decision.outcome);

  const bool done = decision.outcome == ChangeOutcome::Done;
  EXPECT_EQ(QFileInfo(UsbStorageRulesFile()).isFile(), done);
  // Any outcome other than Done must leave the access setting at "none".
  EXPECT_EQ(testing::Setting(QStringLiteral("access")), done ? QStringLiteral("lock") : QStringLiteral("none"));
  if (decision.precondition != Precondition::RulesFolderUnwritable) {
    EXPECT_EQ(testing::WriteProtect().has_value(), done);
  }

  // polkit was asked about this change, for the caller itself, with its agent allowed to ask.
  ASSERT_EQ(standIn_.asked.size(), 1u);
  EXPECT_EQ(standIn_.asked[0].action, QStringLiteral("com.morvelhavenlab.pylondex.lock-usb-access"));
  EXPECT_EQ(standIn_.asked[0].subjectKind, QStringLiteral("system-bus-name"));
  EXPECT_EQ(standIn_.asked[0].busName, clientBus_->baseService());
  // Flag value 1 is polkit's allow-user-interaction bit.
  EXPECT_EQ(standIn_.asked[0].flags, 1u);
}

// AuthenticationNotGiven replies authorized false with challenge true and still expects Refused,
// so a change needs a plain yes. Every case, WrongPassword included, expects exactly one polkit
// question.
INSTANTIATE_TEST_SUITE_P(
    Decisions, LockDecisionTest,
    ::testing::Values(
        DecisionCase{"Allowed", true, false, "secret", Precondition::None, ChangeOutcome::Done},
        DecisionCase{"Refused", false, false, "secret", Precondition::None, ChangeOutcome::Refused},
        DecisionCase{"AuthenticationNotGiven", false, true, "secret", Precondition::None, ChangeOutcome::Refused},
        DecisionCase{"WrongPassword", true, false, "Secret", Precondition::None, ChangeOutcome::WrongPassword},
        DecisionCase{"UsbStorageAttached", true, false, "secret", Precondition::UsbStorageAttached,
                     ChangeOutcome::UsbStorageAttached},
        DecisionCase{"RulesFileNotWritable", true, false, "secret", Precondition::RulesFolderUnwritable,
                     ChangeOutcome::Failed}),
    [](const auto& decision) { return std::string(decision.param.name); });

// Each request here must be rejected before anything changes: a startup value under a registry
// path, a new password of 56 'x' with an empty old one, and a raw MayChange naming "format-disk".
TEST_F(HelperServiceTest, BadArgumentsChangeNothing) {
  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              client_->DisableMachineStartupValue(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"),
                                                  QStringLiteral("Program"), context, std::move(answer));
            }),
            ChangeOutcome::InvalidArgument);
  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              client_->SetPassword(QString(), QString(56, QLatin1Char('x')), context, std::move(answer));
            }),
            ChangeOutcome::InvalidArgument);
  // The rejected SetPassword stored nothing.
  EXPECT_FALSE(IsPasswordSet(RegistrySettingNames()));
  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              // Calls MayChange over the bus directly, past the client, so a change name the
              // client can't express reaches the helper; a D-Bus error maps to Unavailable, any
              // reply word through OutcomeFromWord.
              QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kObjectPath, kInterface,
                                                                 QStringLiteral("MayChange"));
              call << QStringLiteral("format-disk");
              auto* watcher = new QDBusPendingCallWatcher(clientBus_->asyncCall(call), context);
              QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [answer](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<QString> reply = *done;
                answer(reply.isError() ? ChangeOutcome::Unavailable : OutcomeFromWord(reply.value()));
              });
            }),
            ChangeOutcome::InvalidArgument);
}

TEST_F(HelperServiceTest, WhetherAChangeWouldBeAllowedAsksNobodyAnything) {
  // For MayChange, authorized false with challenge true answers Done, unlike the lock itself; with
  // both false the answer is Refused. Both questions carry flags 0, so no agent is allowed to
  // prompt.
  standIn_.authorized = false;
  standIn_.challenge = true;
  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              client_->MayChange(ProtectedChange::DriveLock, context, std::move(answer));
            }),
            ChangeOutcome::Done);
  standIn_.challenge = false;
  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              client_->MayChange(ProtectedChange::ComputerVaccination, context, std::move(answer));
            }),
            ChangeOutcome::Refused);
  ASSERT_EQ(standIn_.asked.size(), 2u);
  EXPECT_EQ(standIn_.asked[0].action, QStringLiteral("com.morvelhavenlab.pylondex.lock-usb-drives"));
  EXPECT_EQ(standIn_.asked[1].action, QStringLiteral("com.morvelhavenlab.pylondex.vaccinate-computer"));
  for (const auto& question : standIn_.asked) EXPECT_EQ(question.flags, 0u);
}

TEST_F(HelperServiceTest, ThePasswordIsSetAndCheckedByTheHelper) {
  EXPECT_EQ(Ask([&](QObject* context, auto answer) {
              // An Arabic-script password checks that non-ASCII text crosses the bus and is stored
              // intact.
              client_->SetPassword(QString(), QStringLiteral("كلمة السر"), context, std::move(answer));
            }),
            ChangeOutcome::Done);
  std::optional<bool> set;
  QObject context;
  // AskPasswordSet answers with a second value, so it gets its own wait loop instead of Ask.
  client_->AskPasswordSet(&context, [&set](ChangeOutcome, bool isSet) { set = isSet; });
  const QDeadlineTimer deadline(kAnswerMs);
  while (!set && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(set, std::optional<bool>(true));
  EXPECT_EQ(Ask([&](QObject* c, auto answer) { client_->VerifyPassword(QStringLiteral("كلمة السر"), c, std::move(answer)); }),
            ChangeOutcome::Done);
  // Changing it needs the old one.
  EXPECT_EQ(Ask([&](QObject* c, auto answer) {
              client_->SetPassword(QStringLiteral("wrong"), QStringLiteral("new"), c, std::move(answer));
            }),
            ChangeOutcome::WrongPassword);
  // The refused change left the first password stored.
  EXPECT_TRUE(VerifyPassword(QStringLiteral("كلمة السر"), RegistrySettingNames()));
}

// Guessing through the helper is slow: each wrong password in a row waits longer for its answer.
TEST_F(HelperServiceTest, WrongPasswordsAreAnsweredLater) {
  SetPasswordDirectly(QStringLiteral("secret"));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Ask([&](QObject* c, auto answer) { client_->VerifyPassword(QStringLiteral("guess1"), c, std::move(answer)); }),
            ChangeOutcome::WrongPassword);
  EXPECT_EQ(Ask([&](QObject* c, auto answer) { client_->VerifyPassword(QStringLiteral("guess2"), c, std::move(answer)); }),
            ChangeOutcome::WrongPassword);
  // kFirstDelay is 1000 ms and the second wrong guess in a row waits twice that, so the two
  // answers together take at least 1000 + 2000 = 3000 ms.
  EXPECT_GE(clock.elapsed(), (PasswordDelay::kFirstDelay * 3).count());
}

TEST(HelperClientTest, WithoutAHelperOnTheBusTheChangeIsUnavailable) {
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.IsRunning());
  // No helper name is registered on this bus, so the call can only fail, and the client reports
  // Unavailable.
  HelperClient client(bus.Connect(QStringLiteral("lonely")));
  std::optional<ChangeOutcome> answer;
  QObject context;
  client.SetDriveLock(true, QStringLiteral("secret"), &context, [&answer](ChangeOutcome outcome) { answer = outcome; });
  const QDeadlineTimer deadline(kAnswerMs);
  while (!answer && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(answer, std::optional<ChangeOutcome>(ChangeOutcome::Unavailable));
}

}  // namespace
}  // namespace pylondex::helper
