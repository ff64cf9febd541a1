// atelier::PropertiesDialog: "File Properties", the read-only facts of one
// footage file: name, size and modification time from the file system, and
// resolution, camera, serial number, firmware, frame rate and bit rate from
// its camera metadata (taken from the process-wide metadata cache). All is
// computed once, in the constructor; the caller runs it with exec. GUI
// thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;

namespace atelier {

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  PropertiesDialog(const QString& file_path, QWidget* parent = nullptr);

  // A size in bytes as the dialog shows it: megabytes M (single precision);
  // "%.2fGB" above 1024 MB, "%.2fKB" below 1 MB, else "%.2fMB".
  static QString sizeText(int64_t bytes);

 private:
  void buildForm();
  void fill(const QString& file_path);

  QLineEdit* file_name_ = nullptr;
  QLineEdit* file_size_ = nullptr;
  QLineEdit* firmware_ = nullptr;
  QLineEdit* resolution_ = nullptr;
  QLineEdit* camera_model_ = nullptr;
  QLineEdit* frame_rate_ = nullptr;
  QLineEdit* serial_number_ = nullptr;
  QLineEdit* bitrate_ = nullptr;
  QLineEdit* creation_time_ = nullptr;
};

}  // namespace atelier
