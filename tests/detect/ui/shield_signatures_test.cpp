// The shield with signature checks, from a stick's arrival to its rows: a document that a real
// clamd of the test's own knows is deleted through the quarantine and its row names the signature,
// beside the Linux autorun file and the launcher the rules find; a clamd that never answers holds
// up neither the pop-up nor the rules' threats.
#include <QDir>
#include <QTest>

#include <atomic>

#include "app/examination_thread.h"
#include "app/main_window.h"
#include "app/notify_scan.h"
#include "detect/ui/shield_page.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fake_socket.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quiet_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/threat_row_looks.h"

namespace pylondex {

using namespace std::chrono_literals;
using testing::ClamdFixture;

class ShieldSignaturesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CPylondexDlg> MakeWindow() {
    MainWindowSetup setup = testing::QuietWindowSetup();
    setup.home.signatureChecksOn = {};
    setup.examination = [this](CPylondexDlg& window) {
      RunExamination(window);
      ++examinations_;
    };
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    window->Popup().SetHideInterval(10s);
    return window;
  }
  static CShieldChildDlg& Shield(CPylondexDlg& window) { return *qobject_cast<CShieldChildDlg*>(window.Page(page::kShield)); }
  // Fills a stick as a real one arrives whole and mounts it; the examination starts on its own.
  QString Mount(const QString& label, const std::function<void(const QString&)>& fill) {
    const QString folder = system_->Path() + QStringLiteral("/media/") + label;
    QDir().mkpath(folder);
    fill(folder);
    return system_->AddVolume(label);
  }
  QStringList QuarantineNames() const {
    return QDir(home_->DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine/")).entryList(QDir::Files);
  }
  static void FillHoliday(const QString& root) {
    testing::WriteFile(root + QStringLiteral("/holiday.pdf"), QByteArray("%PDF-1.4 ") + ClamdFixture::kBodyMarker);
    testing::WriteFile(root + QStringLiteral("/readme.txt"), "clean");
    testing::WriteFile(root + QStringLiteral("/autorun.sh"), "#!/bin/sh\n./payload\n");
    testing::WriteFile(root + QStringLiteral("/Photos.desktop"), "[Desktop Entry]\nName=Photos\nExec=sh payload\n");
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::atomic<int> examinations_{0};

 private slots:
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    examinations_ = 0;
  }
  void cleanup() {
    system_.reset();
    home_.reset();
  }

  void AKnownDocumentIsCleanedAtArrivalAndItsRowNamesTheSignature() {
    QVERIFY2(!ClamdFixture::Program().isEmpty(), "clamd is missing: run scripts/install-deps.sh");
    ClamdFixture clamd;
    QVERIFY2(clamd.Start(), qPrintable(clamd.Output()));
    home_->SetClamdSocket(clamd.Socket());
    auto window = MakeWindow();
    window->Start();
    window->Workers().JoinAll();  // the look at the drives present at start has found none
    const QString stick = Mount(QStringLiteral("HOLIDAY"), &FillHoliday);
    QVERIFY(QTest::qWaitFor([&] { return examinations_ > 0; }, 60000));

    CShieldChildDlg& page = Shield(*window);
    QTRY_VERIFY(window->isVisible());
    const QString pdf = stick + QStringLiteral("/holiday.pdf");
    const int row = testing::RowOf(page.Rows(), pdf);
    QVERIFY(row >= 0);
    QCOMPARE(page.Rows().At(row).signature, ClamdFixture::kBodyName);
    QVERIFY(page.Rows().data(page.Rows().index(row, 0), Qt::DisplayRole).toString().contains(ClamdFixture::kBodyName));
    QCOMPARE(testing::LookOf(page.Rows(), pdf), testing::Look(text::kDeleted, image::kDeletedRow));
    QCOMPARE(testing::LookOf(page.Rows(), stick + QStringLiteral("/autorun.sh")),
             testing::Look(text::kDeleted, image::kDeletedRow));
    QCOMPARE(testing::LookOf(page.Rows(), stick + QStringLiteral("/Photos.desktop")),
             testing::Look(text::kDeleted, image::kDeletedRow));
    QCOMPARE(page.Rows().rowCount(), 3);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!QFile::exists(stick + QStringLiteral("/autorun.sh.ren")));
    QVERIFY(QFile::exists(stick + QStringLiteral("/readme.txt")));
    QCOMPARE(QuarantineNames().size(), 3);
  }

  void AClamdThatNeverAnswersHoldsUpNeitherThePopupNorTheRules() {
    testing::FakeSocket silent(QByteArray("1: PONG\0", 8), false);  // takes files, answers none
    QVERIFY(silent.IsBound());
    home_->SetClamdSocket(silent.Path());
    auto window = MakeWindow();
    window->Start();
    window->Workers().JoinAll();
    const QString stick = Mount(QStringLiteral("SLOW"), &FillHoliday);
    // The pop-up shows while the signature checks still wait.
    QTRY_VERIFY_WITH_TIMEOUT(window->Popup().isVisible() && window->Popup().MessageImage() == image::kScanning, 5000);
    QCOMPARE(examinations_.load(), 0);
    QVERIFY(QTest::qWaitFor([&] { return examinations_ > 0; }, 60000));
    CShieldChildDlg& page = Shield(*window);
    QStringList paths = testing::Paths(page.Rows());
    paths.sort();
    QCOMPARE(paths, (QStringList{stick + QStringLiteral("/Photos.desktop"), stick + QStringLiteral("/autorun.sh")}));
    QVERIFY(QFile::exists(stick + QStringLiteral("/holiday.pdf")));
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::ShieldSignaturesTest)
#include "shield_signatures_test.moc"
