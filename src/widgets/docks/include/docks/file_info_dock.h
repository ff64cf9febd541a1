// The file facts tab: read-only rows about the previewed file (name, type,
// firmware, camera, serial number, date, size, resolution; frame rate, bit
// rate and duration of a video; ISO, exposure and f-number of a photo from
// its Exif). Rows are rebuilt on every update; nothing is written.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

class QFormLayout;

namespace atelier {

class FileInfoDock : public QWidget {
  Q_OBJECT

 public:
  explicit FileInfoDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  QFormLayout* form() const { return form_; }

  // The texts of the rows (empty: the row is left out).
  static QString sizeText(int64_t bytes);
  static QString durationText(int64_t ms);
  // "1/N" below a second, "N.N s" from a second on; empty unless the Exif
  // text is a rational of two non-zero integers.
  static QString exposureText(const QString& exif);
  // "%.1f" of the rational; empty unless both parts read and the
  // denominator is not zero.
  static QString fNumberText(const QString& exif);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void addRow(const QString& label, const QString& value, bool topAligned = false);

  QFormLayout* form_;
};

class FileInfoTabPage : public QWidget {
  Q_OBJECT

 public:
  explicit FileInfoTabPage(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  FileInfoDock* dock() const { return dock_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FileInfoDock* dock_;
};

}  // namespace atelier
