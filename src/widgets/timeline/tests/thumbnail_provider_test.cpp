// The thumbnail image provider and the play-head: cells answered from the
// project's thumbnail folder, from memory, or with one request; ids that name
// no cell; stored thumbnails written whole; the play-head's pixels.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "atelier_testing/test_support.h"
#include "edited_footage.h"
#include "utilities/path_resolver.h"
#include "widgets/timeline/thumbnail_view_provider.h"

namespace atelier {
namespace {

QImage filled(QColor color) {
  QImage image(68, 68, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// The colour in the middle of a decoded JPEG, near enough to tell two apart.
bool looksLike(const QImage& image, QColor color) {
  if (image.isNull()) return false;
  const QColor got = image.pixelColor(image.width() / 2, image.height() / 2);
  return std::abs(got.red() - color.red()) < 12 && std::abs(got.green() - color.green()) < 12 &&
         std::abs(got.blue() - color.blue()) < 12;
}

struct Request {
  QString file;
  qint64 timeStamp;
  int width, height;
};

class ThumbnailProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<testing::EditedFootage>(60000);
    folder = util::PathResolver::getProjectThumbnaiPath(stage->footage);
    provider.setRequester([this](const QString& file, qint64 t, int w, int h) {
      requests.push_back({file, t, w, h});
    });
    provider.setReadyNotifier([this](qint64 t) { ready.push_back(t); });
  }
  QImage ask(const QString& id, QSize* size = nullptr) {
    return provider.requestImage(id, size, QSize(68, 40));
  }

  std::unique_ptr<testing::EditedFootage> stage;
  QString folder;
  ThumbnailViewprovider provider;
  std::vector<Request> requests;
  std::vector<qint64> ready;
};

TEST_F(ThumbnailProviderTest, FileOnDiskIsServed) {
  ASSERT_TRUE(filled(Qt::red).save(QDir(folder).filePath("4000_68_68.jpg")));
  QSize size;
  const QImage image = ask("4000_5000_2_68_68_0.731", &size);
  EXPECT_TRUE(looksLike(image, Qt::red));
  EXPECT_EQ(size, QSize(68, 40));  // the requested size, not the image's
  EXPECT_TRUE(requests.empty());
}

TEST_F(ThumbnailProviderTest, AMissRequestsOnceAndTheAnswerIsStoredSavedAndAnnounced) {
  EXPECT_TRUE(ask("1000_2000_0_40_68_a").isNull());
  EXPECT_TRUE(ask("1000_2000_1_68_68_b").isNull());  // another cell of the same time
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file, stage->footage);
  EXPECT_EQ(requests[0].timeStamp, 1000);
  EXPECT_EQ(requests[0].width, 68);
  EXPECT_EQ(requests[0].height, 68);

  provider.storeThumbnail("whatever", 1000, filled(Qt::blue));
  EXPECT_EQ(ready, std::vector<qint64>{1000});
  const QString file = QDir(folder).filePath("1000_68_68.jpg");
  EXPECT_TRUE(looksLike(QImage(file), Qt::blue));
  // Written whole under its name; nothing else is left in the folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"1000_68_68.jpg"});
  EXPECT_EQ(ask("1000_2000_0_68_68").pixelColor(34, 34), QColor(Qt::blue));  // from memory, exact

  // After clear the file answers: replace it to tell the two apart.
  ASSERT_TRUE(filled(Qt::green).save(file));
  EXPECT_EQ(ask("1000_2000_0_68_68").pixelColor(34, 34), QColor(Qt::blue));
  provider.clear();
  EXPECT_TRUE(looksLike(ask("1000_2000_0_68_68"), Qt::green));
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ThumbnailProviderTest, IdsThatNameNoCellAreAnsweredEmptyAndRequestNothing) {
  const char* ids[] = {
      "1000_2000_0_100_60",  // wider than high
      "-5_2000_0_68_68",     // before the start
      "1000_2000_-1_68_68",  // no index
      "1000_2000_0_0_68",    // no width
      "1000_2000_0_68",      // four numbers
      "thumbnail",           // none
      "1000_x_0_68_68",      // a word among them
      "",
  };
  for (const char* id : ids) EXPECT_TRUE(ask(id).isNull()) << id;
  EXPECT_TRUE(requests.empty());
}

TEST_F(ThumbnailProviderTest, WithoutAPreviewThumbnailsStayInMemory) {
  testing::EditedFootage::preview(QString());
  EXPECT_TRUE(ask("3000_4000_0_68_68").isNull());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].file.isEmpty());
  provider.storeThumbnail(QString(), 3000, filled(Qt::yellow));
  EXPECT_TRUE(ready.empty());
  EXPECT_EQ(ask("3000_4000_0_68_68").pixelColor(34, 34), QColor(Qt::yellow));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
  // The same time stamp of a previewed file is another thumbnail.
  testing::EditedFootage::preview(stage->footage);
  EXPECT_TRUE(ask("3000_4000_0_68_68").isNull());
  EXPECT_EQ(requests.size(), 2u);
}

TEST(TimelinePlayheadTest, MarkerAndLine) {
  TimelinePlayhead head;
  head.setSize(QSizeF(11, 40));
  head.setColor(QColor(255, 210, 0));
  EXPECT_EQ(head.color(), QColor(255, 210, 0));
  QImage image(11, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    head.paint(&painter);
  }
  const QRgb yellow = QColor(255, 210, 0).rgba();
  EXPECT_EQ(image.pixel(5, 1), yellow);  // the marker
  EXPECT_EQ(image.pixel(1, 0), yellow);
  for (int y = 5; y < 40; ++y) EXPECT_EQ(image.pixel(5, y), yellow) << y;  // the line, not smoothed
  EXPECT_EQ(qAlpha(image.pixel(4, 20)), 0);
  EXPECT_EQ(qAlpha(image.pixel(6, 20)), 0);
  EXPECT_EQ(qAlpha(image.pixel(0, 4)), 0);  // below the marker's edge
  EXPECT_EQ(TimelinePlayhead().color(), QColor(128, 128, 128, 255));
}

}  // namespace
}  // namespace atelier
