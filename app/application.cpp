#include "app/application.h"

#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "admin/helper_client.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "platform/desktop/display_session.h"
#include "platform/processes/file_lock.h"
#include "platform/seams.h"
#include "platform/ui/window_activation.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

constexpr char kNoDisplay[] =
    "Keldrum Guardian needs a graphical desktop: no display could be opened (DISPLAY and WAYLAND_DISPLAY).\n";

// While the toolkit connects to the display, its own complaints are replaced by one clear line.
QtMessageHandler previousHandler = nullptr;
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    ::_exit(1);
  }
  if (QByteArray(context.category ? context.category : "").startsWith("qt.qpa")) return;
  if (previousHandler) previousHandler(type, context, message);
}

// The toolkit's own texts (the buttons of message boxes, edit menus) in Arabic.
void InstallToolkitTexts(QApplication& app) {
  auto* toolkitTexts = new QTranslator(&app);
  if (toolkitTexts->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(toolkitTexts);
  }
}

// "--hidden" (the log-in start of the autostart entry): the window stays hidden even without a tray.
bool StartHidden(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hidden") == 0) return true;
  }
  return false;
}

}  // namespace

int CPylondexApp::Run(int argc, char** argv) {
  const platform::DisplaySession session = platform::DisplaySession::Current();
  if (!platform::HasDisplay(session)) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  // Still alone on its thread: the environment is changed here. The toolkit reads its platform from
  // it; the desktop's startup id is kept for the window's first showing.
  const QString startupToken = platform::TakeStartupActivationToken();
  if (const QByteArray toolkitPlatform = platform::ToolkitPlatform(session); !toolkitPlatform.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", toolkitPlatform);
  }
  // The toolkit sees the program's name alone; every argument but "--hidden" is ignored.
  int toolkitArgc = argc > 0 ? 1 : 0;
  previousHandler = qInstallMessageHandler(StartupMessages);
  QApplication app(toolkitArgc, argv);
  qInstallMessageHandler(previousHandler);
  QApplication::setApplicationDisplayName(LoadString(text::kProductName));
  QApplication::setOrganizationName(QStringLiteral("Morvelhaven Lab"));
  QApplication::setQuitOnLastWindowClosed(false);

  // One instance per executable name: a second start hands over to the first and ends. Without a
  // place for the lock the program runs all the same. The name is the executable's own, not the
  // name of a link it was started through (bin/pylondex), so every way in meets the same instance.
  const QString folder = platform::RuntimeFolder();
  SingleInstance instance(QFileInfo(QCoreApplication::applicationFilePath()).baseName(), folder);
  if (instance.Claim(startupToken) == SingleInstance::Claimed::AnotherRuns) return 0;

  // Held for the life of the process, for installers and updaters to see; never tested here.
  platform::FileLock instanceMutex;
  instanceMutex.TryLock(folder + QStringLiteral("PylondexMutex"), platform::FileLock::Kind::Shared);

  look::ApplyLook(app);
  int result = 0;
  {
    MainWindowSetup setup;
    // The work on USB drives, with the examination and drive-list locks, made before the window
    // and outliving its workers.
    setup.usb = MakeDesktopUsbService();
    setup.startHidden = StartHidden(argc, argv);
    setup.startupActivationToken = startupToken;
    if (!platform::ProtectedChangesInProcess()) setup.protectedChanges = std::make_shared<HelperClient>();
    if (beforeWindow) beforeWindow(setup);
    CPylondexDlg window(std::move(setup));
    QObject::connect(&instance, &SingleInstance::RaiseRequested, &window, &CPylondexDlg::RaiseForSecondStart);
    QObject::connect(&window, &CPylondexDlg::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (beforeStart) beforeStart(window);
    // The tray icon comes first; the toolkit's texts follow as soon as the event loop runs, ahead of
    // the window's contents and of any message box.
    QMetaObject::invokeMethod(&app, [&app] { InstallToolkitTexts(app); }, Qt::QueuedConnection);
    window.Start();
    result = QApplication::exec();
  }
  return result;
}

}  // namespace pylondex
