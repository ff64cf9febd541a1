// CorvanaAtelier: the desktop program. Start-up in a fixed order (the
// engine's logger, engine platform stages around the application object,
// names before any folder is asked for, the log file before the window), the
// main window, the event loop, and the restart when the loop ends with 42.
#include <QApplication>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QStringList>
#include <cstdio>
#include <string>

#include "Core/private/qt/qtPlatform.h"
#include "Util/OryolLogger.h"
#include "app/atelier_application.h"
#include "app/close_signals.h"
#include "app/corvana_atelier.h"
#include "app/program_restart.h"
#include "llog/llog.h"
#include "llog/program_help.h"
#include "models/analytics/event_tracker.h"
#include "utilities/cuda_context.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/small_controls.h"

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: CorvanaAtelier [FOOTAGE...] [-platform NAME]",
        {{"FOOTAGE", "camera files or folders of footage, imported together once the window shows"},
         {"-platform NAME", "the Qt platform plug-in (xcb, wayland, offscreen, ...)"}},
        {{0, "the window was closed (also by SIGINT or SIGTERM), or the program started itself again"},
         {1, "the restart after a language change could not be started"},
         {3, "no display could be opened"}});
  std::string noDisplay;
  if (!Oryol::PlatformDisplayAvailable(argc, argv, &noDisplay)) {
    std::fprintf(stderr, "CorvanaAtelier: %s; the window needs a desktop (or -platform NAME)\n", noDisplay.c_str());
    return 3;
  }
  for (const Qt::ApplicationAttribute attribute :
       {Qt::AA_EnableHighDpiScaling, Qt::AA_UseHighDpiPixmaps, Qt::AA_DontCreateNativeWidgetSiblings,
        Qt::AA_DisableWindowContextHelpButton, Qt::AA_UseDesktopOpenGL})
    QCoreApplication::setAttribute(attribute, true);
  // The process's own context: made first and released last, when main
  // returns (after the window and the application object), so the CUDA
  // libraries are loaded for every context made in between.
  const atelier::CudaContext processCuda;
  // The engine's lines go through the program's log from here on (the
  // platform stages and the window's GL set-up come before any renderer).
  orxrender::InstallOryolLogger();
  Oryol::PlatformSetupStage0();
  atelier::AtelierApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  QApplication::setStyle(new atelier::CustomStyleProxy(nullptr));
  QCoreApplication::setOrganizationName(QStringLiteral("Corvana"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("corvana.example"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvana Atelier"));
  QCoreApplication::setApplicationVersion(QStringLiteral("3.5.1"));
  LogFile::Open(atelier::util::PathResolver::getLogFilePath().toLocal8Bit().toStdString());
  atelier::util::Helpers::logSystemInfo();
  atelier::util::Helpers::installCrashHandler();
  atelier::util::Helpers::loadLanguageFile();
  atelier::util::Helpers::loadStyleSheet(QStringLiteral(":/style/default"));
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  atelier::EventTracker::instance().track(0);  // "open_app"
  atelier::AnalyticsSession::instance().markAppStart();

  int code = 0;
  {
    atelier::CorvanaAtelier window;
    app.setMainWindow(&window);
    if (atelier::closeWindowOnTerminationSignals(&window)) atelier::armTerminationGrace();
    window.show();
    window.ReportUnfinishedExports();
    // Every name after the options Qt took: imported together, as a drop of
    // them all would be.
    QStringList footage;
    for (int i = 1; i < argc; ++i) {
      LLOG(INFO) << "start-up footage: " << argv[i];
      footage << QString::fromLocal8Bit(argv[i]);
    }
    if (!footage.isEmpty()) window.SetStartupFootage(footage);
    // A restart starts the new instance before this one's window goes.
    code = atelier::exitCodeAfterLoop(QApplication::exec(), QCoreApplication::applicationFilePath());
  }
  atelier::terminationHandled();
  return code;
}
