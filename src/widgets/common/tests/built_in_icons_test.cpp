// The built-in pictures the windows show outside the image buttons' looks
// (badges on footage thumbnails, list icons, placeholders, status marks,
// the feature introduction's pictures, the logo): each one is in the
// program and draws something.
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "atelier_testing/pictures.h"
#include "widgets/widget_resources.h"

namespace atelier {
namespace {

using testing::drawnShare;

TEST(BuiltInIcons, EveryPictureTheWindowsShowIsThereAndDrawn) {
  initWidgetResources();
  const char* const pictures[] = {
      // Badges of the footage kinds and resolutions on thumbnails.
      ":/panels/2.7k_footage", ":/panels/4k_footage", ":/panels/5.3k_footage", ":/panels/5.7k_footage",
      ":/panels/vr180_footage", ":/panels/hdr_footage", ":/panels/duskmode_footage", ":/panels/burst_footage",
      ":/panels/interval_footage", ":/panels/timelapse_footage", ":/panels/static_timelapse_footage",
      ":/panels/bullet_time_footage", ":/panels/slow_motion_footage", ":/panels/pacewarp_footage",
      ":/panels/favourite",
      // The list view's kind icons and the placeholders until a thumbnail is made.
      ":/panels/list_icon_video", ":/panels/list_icon_photo", ":/panels/list_icon_burst",
      ":/panels/list_icon_duskmode", ":/panels/list_icon_hdr", ":/panels/list_icon_interval",
      ":/panels/footage_thumbnail_placeholder", ":/panels/clip_thumbnail_placeholder",
      // Auto-framing: subject classes and the entries' states.
      ":/panels/car_clip", ":/panels/dog_clip", ":/panels/human_clip", ":/panels/building_clip",
      ":/panels/farsight_queued", ":/panels/farsight_running", ":/panels/farsight_finished",
      ":/panels/farsight_unfinished",
      // Icons set by name in one state (view modes, export, speed ramp, snapping).
      ":/panels/list", ":/panels/listp", ":/panels/listd", ":/panels/thumbnail", ":/panels/thumbnailp",
      ":/panels/thumbnaild", ":/panels/premiere", ":/panels/folder_open_2x", ":/panels/importh", ":/base/export", ":/base/exportd",
      ":/timeline/speedl", ":/timeline/absorboff", ":/player/panomode", ":/player/recordmode",
      // The projection and aspect menus' items.
      ":/player/fisheye", ":/player/asteroid", ":/player/crystalball", ":/player/perspective", ":/player/singlelen",
      ":/player/ratio1", ":/player/ratio4", ":/player/ratio9", ":/player/ratio16", ":/player/ratio235",
      // The feature introduction and the About box.
      ":/dialog/stitch", ":/dialog/stabilize", ":/dialog/edit", ":/app/logo"};
  for (const char* path : pictures) {
    const QImage image{QString(path)};
    ASSERT_FALSE(image.isNull()) << path;
    EXPECT_GT(drawnShare(image), 0.02) << path;
  }
}

}  // namespace
}  // namespace atelier
