// The scan page with signature checks: a real clamd of the test's own finds a document the rules
// don't know and the row names its signature; clamd killed in the middle of a scan, a socket that
// never answers, one that isn't clamd and no clamd at all: the scan ends, its note says what
// happened, and every threat the rules find is still listed.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "detect/ui/scan_page.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tests/support/clamd_fixture.h"
#include "tests/support/fake_socket.h"
#include "tests/support/fixture_drive.h"
#include "tests/support/quiet_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/threat_row_looks.h"
#include "tests/support/usb_fixture.h"

namespace pylondex {

using namespace std::chrono_literals;
using testing::ClamdFixture;

class ScanSignaturesTest : public QObject {
  Q_OBJECT

 private:
  // Builds the window for one scan: the quiet setup with no examination hook, `signatureChecksOn`
  // value-initialised whatever the quiet setup held, and the `usb_` from init so the stick from
  // Stick() is on the drive list.
  std::unique_ptr<CPylondexDlg> MakeWindow() {
    MainWindowSetup setup = testing::QuietWindowSetup();
    setup.examination = {};
    setup.home.signatureChecksOn = {};
    setup.usb = usb_;
    auto window = std::make_unique<CPylondexDlg>(std::move(setup));
    // Set on the page before any StartScan, so each scan in these tests uses 10 ms.
    Scan(*window).SetSettleTime(10ms);
    return window;
  }
  // Dereferences the cast unchecked, so it relies on the page registered under `page::kScan` being
  // a CScanChildDlg.
  static CScanChildDlg& Scan(CPylondexDlg& window) { return *qobject_cast<CScanChildDlg*>(window.Page(page::kScan)); }
  // Attaches a stick labelled STICK through the fixture system and `usb_` and answers its root;
  // tests write their files below it afterwards.
  QString Stick() {
    return testing::AttachStick(*system_, *usb_, QStringLiteral("STICK"));
  }
  // Polls up to 60 s for both conditions at once: an enabled button with the page still scanning,
  // or the reverse, does not count. Answers false on timeout, which every caller wraps in QVERIFY.
  static bool Ended(CScanChildDlg& page) {
    return QTest::qWaitFor([&] { return page.ScanButton()->isEnabled() && !page.IsScanning(); }, 60000);
  }
  // The note as shown once the window is up (the page itself is not shown here).
  static QString Note(CScanChildDlg& page) { return page.SignatureNote()->isHidden() ? QString() : page.SignatureNote()->text(); }
  // Answers a pointer into the model, or nullptr when the path has no row; callers read it at
  // once, since it points at the model's storage.
  static const ThreatRowModel::Row* RowFor(CScanChildDlg& page, const QString& path) {
    const int row = testing::RowOf(page.Rows(), path);
    return row < 0 ? nullptr : &page.Rows().At(row);
  }

  std::unique_ptr<testing::TempHome> home_;
  std::unique_ptr<testing::FixtureSystem> system_;
  std::shared_ptr<UsbService> usb_;

 private slots:
  // Each test function gets a fresh temp home, fixture system and USB service, so a clamd socket
  // or quarantine copies from one test never reach the next.
  void init() {
    home_ = std::make_unique<testing::TempHome>();
    system_ = std::make_unique<testing::FixtureSystem>();
    usb_ = testing::MakeUsbService(*system_);
  }
  // `usb_` was built from `*system_`, so it is released first; then the temp home last.
  void cleanup() {
    usb_.reset();
    system_.reset();
    home_.reset();
  }

  void AFileClamdKnowsIsListedWithItsSignatureAndDeletedThroughTheQuarantine() {
    // A missing clamd program fails the test rather than skipping it.
    QVERIFY2(!ClamdFixture::Program().isEmpty(), "clamd is missing: run scripts/install-deps.sh");
    const QByteArray pictures = "holiday pictures\n";
    // The pictures bytes are given to the fixture clamd, so the file written with exactly those
    // bytes below is expected back with `kHashName`.
    ClamdFixture clamd({pictures});
    QVERIFY2(clamd.Start(), qPrintable(clamd.Output()));
    // Set before MakeWindow, so the window's scan uses this socket.
    home_->SetClamdSocket(clamd.Socket());
    const QString root = Stick();
    const QString pdf = root + QStringLiteral("/trips/holiday.pdf");
    const QString hashed = root + QStringLiteral("/pictures.txt");
    // The PDF carries `kBodyMarker`, so clamd reports it as `kBodyName`; the rules alone do not
    // list it.
    QVERIFY(testing::WriteFile(pdf, QByteArray("%PDF-1.4 ") + ClamdFixture::kBodyMarker));
    QVERIFY(testing::WriteFile(hashed, pictures));
    QVERIFY(testing::WriteFile(root + QStringLiteral("/readme.txt"), "clean"));
    QVERIFY(testing::WriteFile(root + QStringLiteral("/tool.vbs"), "rules know this one"));
    QVERIFY(testing::WriteFile(root + QStringLiteral("/apps/Editor.desktop"), "[Desktop Entry]\nName=Editor\nExec=x\n"));

    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    QVERIFY(Ended(page));
    // Four rows: the PDF and pictures.txt from clamd, tool.vbs and the launcher from the rules;
    // readme.txt is clean.
    QCOMPARE(page.Rows().rowCount(), 4);
    const ThreatRowModel::Row* row = RowFor(page, pdf);
    QVERIFY(row);
    QCOMPARE(row->signature, ClamdFixture::kBodyName);
    QCOMPARE(row->label, LoadString(text::kSuspicious));
    // The display text of column 0 carries the signature name as well as the row's own field.
    QVERIFY(page.Rows().data(page.Rows().index(testing::RowOf(page.Rows(), pdf), 0), Qt::DisplayRole)
                .toString()
                .contains(ClamdFixture::kBodyName));
    QVERIFY(RowFor(page, hashed) && RowFor(page, hashed)->signature == ClamdFixture::kHashName);
    QVERIFY(RowFor(page, root + QStringLiteral("/tool.vbs")));
    const ThreatRowModel::Row* launcher = RowFor(page, root + QStringLiteral("/apps/Editor.desktop"));
    QVERIFY(launcher && launcher->label == LoadString(text::kRisky) && launcher->icon == image::kRiskyRow);
    // An empty note means the note widget is hidden.
    QCOMPARE(Note(page), QString());  // signature checks ran

    // Ended() is reused: DeleteAll leaves the same button and scanning state as a finished scan.
    page.DeleteAll();
    QVERIFY(Ended(page));
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!QFile::exists(hashed));
    QVERIFY(QFile::exists(root + QStringLiteral("/readme.txt")));
    // Every listed row leaves a copy in the quarantine under the data home, four in all, while the
    // clean readme stays on the stick.
    const QStringList copies =
        QDir(home_->DataHome() + QStringLiteral("/Morvelhaven Lab/Pylondex/quarantine")).entryList(QDir::Files);
    QCOMPARE(copies.size(), 4);
  }

  void ClamdKilledInTheMiddleEndsTheScanWithEveryRuleThreatListed() {
    QVERIFY2(!ClamdFixture::Program().isEmpty(), "clamd is missing: run scripts/install-deps.sh");
    // No extra known contents: only the body marker in first.pdf is reported.
    ClamdFixture clamd;
    QVERIFY2(clamd.Start(), qPrintable(clamd.Output()));
    home_->SetClamdSocket(clamd.Socket());
    const QString root = Stick();
    // The root is listed before any folder below it: its known file is answered early, and the
    // thousands of files below are still on their way when clamd goes.
    QVERIFY(testing::WriteFile(root + QStringLiteral("/first.pdf"), ClamdFixture::kBodyMarker));
    QStringList hidden;
    // 20 folders of 400 plain files, 8000 in all, each folder with one hidden run.exe the rules
    // list: 20 rule threats spread across the scan.
    for (int folder = 0; folder < 20; ++folder) {
      const QString base = root + QStringLiteral("/f%1/").arg(folder);
      for (int file = 0; file < 400; ++file) QVERIFY(testing::WriteFile(base + QString::number(file), "x"));
      hidden.append(base + QStringLiteral("run.exe"));
      QVERIFY(testing::WriteFile(hidden.last(), "MZ") && testing::SetHidden(hidden.last()));
    }

    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    page.StartScan();
    // The first.pdf row appearing shows that clamd answered at least once.
    QVERIFY(QTest::qWaitFor([&] { return RowFor(page, root + QStringLiteral("/first.pdf")) != nullptr; }, 60000));
    // Read before the kill and asserted only after the other checks, so a scan that ended too soon
    // fails with its own message instead of passing unnoticed.
    const bool stillScanning = page.IsScanning();
    clamd.Kill();
    QVERIFY(Ended(page));
    for (const QString& path : hidden) QVERIFY2(RowFor(page, path), qPrintable(path));
    QCOMPARE(RowFor(page, root + QStringLiteral("/first.pdf"))->signature, ClamdFixture::kBodyName);
    QCOMPARE(page.StatusText(), LoadString(text::kThreatsDetected));
    QVERIFY2(stillScanning, "the scan ended before clamd was killed");
    QCOMPARE(Note(page), LoadString(text::kSignatureLost));
  }

  // Each row gives the bytes the fake socket answers, whether it closes after answering, whether
  // its path is handed to the home at all, and the text id the note must show.
  void AWrongOrSilentSocketEndsTheScanAndSaysWhy_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("note");
    QTest::newRow("never answers") << QByteArray() << false << true << text::kSignatureTimedOut;
    // Eight bytes, the trailing NUL included: a reply that never reports a file, so the scan waits
    // out its timeout.
    QTest::newRow("answers a file never") << QByteArray("1: PONG\0", 8) << false << true << text::kSignatureTimedOut;
    QTest::newRow("not clamd") << QByteArray("HTTP/1.0 400 Bad Request\r\n\r\n") << true << true << text::kSignatureNotClamd;
    // The socket is bound but never named to the home, so the scan runs with signature checks off.
    QTest::newRow("no clamd") << QByteArray() << false << false << text::kSignatureChecksOff;
  }
  void AWrongOrSilentSocketEndsTheScanAndSaysWhy() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, close);
    QFETCH(bool, listening);
    QFETCH(int, note);
    // Bound in every row; `listening` only decides whether its path is set.
    testing::FakeSocket fake(reply, close);
    QVERIFY(fake.IsBound());
    if (listening) home_->SetClamdSocket(fake.Path());
    const QString root = Stick();
    QVERIFY(testing::WriteFile(root + QStringLiteral("/docs/letter.pdf"), "%PDF"));
    QVERIFY(testing::WriteFile(root + QStringLiteral("/docs/tool.vbs"), "x"));

    auto window = MakeWindow();
    CScanChildDlg& page = Scan(*window);
    // 300 ms keeps the silent rows short; the scan still has to end through Ended().
    page.SetSignatureTimeout(300ms);
    page.StartScan();
    QVERIFY(Ended(page));
    // Only the rule threat is listed; the PDF, with no signature answer, is neither listed nor
    // removed.
    QCOMPARE(testing::Paths(page.Rows()), QStringList{root + QStringLiteral("/docs/tool.vbs")});
    QCOMPARE(page.StatusText(), LoadString(text::kThreatsDetected));
    QCOMPARE(Note(page), LoadString(note));
    // The note's accessible name carries the same text as the note itself.
    QCOMPARE(page.SignatureNote()->accessibleName(), LoadString(note));
    QVERIFY(QFile::exists(root + QStringLiteral("/docs/letter.pdf")));
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::ScanSignaturesTest)
#include "scan_signatures_test.moc"
