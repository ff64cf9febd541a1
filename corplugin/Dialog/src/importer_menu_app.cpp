#include "importer_menu_app.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Core/private/qt/qtPlatform.h"
#include "importer_common/install_location.h"
#include "premiere_dialog.h"
#include "request_reader.h"

namespace importer_menu {
namespace {

// The translation file of the default locale's language in the install
// folder.
QString TranslationFile(const std::string& folder) {
  const char* name = QLocale().language() == QLocale::Chinese ? "/translations/zh_plugin.qm"
                                                               : "/translations/en_plugin.qm";
  return QString::fromLocal8Bit(folder.c_str()) + QString::fromLatin1(name);
}

}  // namespace

int RunImporterMenu(int argc, char** argv) {
  // One request file at most, and no option: the plug-in names the file alone.
  if (argc > 2 || (argc == 2 && argv[1] != nullptr && argv[1][0] == '-')) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  // A request that cannot be read (missing, a folder, no permission) opens no window.
  std::error_code ec;
  if (argc == 2 && argv[1] != nullptr && argv[1][0] != '\0' &&
      (std::filesystem::is_directory(argv[1], ec) || !std::ifstream(argv[1], std::ios::binary))) {
    std::fprintf(stderr, "ImporterMenu: cannot read the request %s\n", argv[1]);
    return 1;
  }
  // No request named: nothing to show, and no display is needed for it.
  if (argc < 2 || argv[1] == nullptr || argv[1][0] == '\0') return 0;
  std::unique_ptr<QApplication> ownApp;
  if (!QCoreApplication::instance()) {
    // Asked before Qt starts, whose platform plug-in would end the program
    // with its own text where no display opens.
    std::string why;
    if (!Oryol::PlatformDisplayAvailable(argc, argv, &why)) {
      std::fprintf(stderr, "ImporterMenu: %s; the settings window needs a desktop to open on\n", why.c_str());
      return kNoDisplayStatus;
    }
    ownApp = std::make_unique<QApplication>(argc, argv);
  }

  std::string folder;
  QTranslator translator;
  if (importer_common::GetInstallLocation(folder) && !folder.empty()) {
    const QString file = TranslationFile(folder);
    if (QFile::exists(file)) {
      translator.load(file);
      QCoreApplication::installTranslator(&translator);
    }
  }

  DialogRequest request;
  DialogAttributes attributes;
  if (!ReadDialogRequest(argv[1], request, attributes)) return 0;
  PremiereDialog dialog(request, attributes);
  dialog.show();
  return QApplication::exec();
}

}  // namespace importer_menu
