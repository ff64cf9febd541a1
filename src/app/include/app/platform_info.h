// atelier::PlatformInfo: the thread that, once per installation, posts the
// machine's facts (the installation's identifier, processor, graphics cards,
// operating system) as one JSON record to the data-collection service, and
// the fact providers that the usage events' properties read too.
//
// Nothing is collected while the user has switched collection off
// ("preference/collect_user_data"), once a post has succeeded
// ("preference/platform_data_collected"), or when no service host is
// configured.
#pragma once

#include <QJsonObject>
#include <QMetaObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVector>
#include <cstdint>

class QNetworkReply;

namespace atelier {

class PlatformInfo : public QThread {
  Q_OBJECT

 public:
  static constexpr const char* kAppTitle = "Corvana Atelier 2020";

  explicit PlatformInfo(QObject* parent = nullptr) : QThread(parent) {}
  ~PlatformInfo() override;

  // What the main window does at construction: a started collector (a
  // child of parent), or null when nothing is to be collected.
  static PlatformInfo* startIfNeeded(QObject* parent);
  static bool shouldCollect();

  // ---- the facts
  // The installation's random host identifier (never a hardware address).
  static QString uniqueId();
  static QString osType() { return QStringLiteral("Linux"); }
  static QString osVersion();
  static QString cpuBrand();
  static QString cpuModel();
  // (brand, model) per graphics adapter of the inventory.
  static QVector<QPair<QString, QString>> graphicsCards();
  static float totalMemoryMB();

  // The record posted, built at timestampMs.
  static QJsonObject buildRecord(int64_t timestampMs);

 protected:
  void run() override;

 private:
  void onReply(QNetworkReply* reply);
  QMetaObject::Connection replies_;
};

}  // namespace atelier
