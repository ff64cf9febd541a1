// cor_footage recalibrate FILE [--time MS]
//
// recalibrate: the stitching optimiser's offset for the file at the time.
#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "cor_footage/commands.h"
#include "utilities/stitching_optimizer.h"

namespace cor_footage {
// Prints the offset the optimiser signals for one file, at time 0 unless --time is given; bad
// arguments end with 2 and a missing file with 1 before the optimiser is made.
int recalibrate(int argc, char** argv) {
  if (argc < 3 || !onlyFiles(argc, argv, "--time", 3)) return Usage();
  QCoreApplication app(argc, argv);
  // onlyFiles lets further file names through, so the exact count is held here.
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--time") == 0)) return Usage();
  int64_t time = 0;
  if (argc == 5) {
    try {
      time = std::stoll(argv[4]);
    } catch (const std::exception&) {
      return Usage();
    }
  }
  if (!QFileInfo(QString::fromLocal8Bit(argv[2])).isFile()) {
    std::cerr << "cor_footage: no file " << argv[2] << "\n";
    return 1;
  }
  atelier::StitchingOptimizer optimizer(argv[2], time);
  QString result;
  // The result is read as soon as optimize returns, so the connection comes first; without a
  // signal by then the offset prints empty.
  QObject::connect(&optimizer, &atelier::StitchingOptimizer::optimizationFinished,
                   [&result](const QString& offset) { result = offset; });
  optimizer.optimize();
  std::cout << Json({{"path", argv[2]}, {"offset", result.toStdString()}}) << "\n";
  return 0;
}

}  // namespace cor_footage
