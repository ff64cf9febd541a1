// The QML items in a real QQuickWidget under Qt Quick's software renderer:
// the scene reads its view widget's screen position through the "view"
// context property, and the "Line" item of "Atelier.Custom" 1.0 draws its
// vertical line in its colour.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "widgets/small_controls.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

TEST(QmlItems, TheSceneSeesItsViewsPositionAndDrawsTheLine) {
  ASSERT_EQ(qgetenv("QT_QUICK_BACKEND"), "software");
  qmlRegisterType<Line>("Atelier.Custom", 1, 0, "Line");
  QWidget window;
  window.setGeometry(140, 60, 200, 120);
  auto* widget = new QQuickWidget(&window);
  widget->setGeometry(20, 30, 60, 40);
  widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
  auto* view = new QmlView(widget);
  widget->rootContext()->setContextProperty("view", view);
  widget->setSource(QUrl("data:text/plain,"
                         "import QtQuick 2.0\n"
                         "import Atelier.Custom 1.0\n"
                         "Rectangle { color: 'black'\n"
                         "  function viewPos() { return view.pos }\n"
                         "  Line { objectName: 'cursor'; x: 10; height: parent.height; color: '#ffd200' } }\n"));
  ASSERT_EQ(widget->status(), QQuickWidget::Ready) << widget->errors().value(0).toString().toStdString();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));

  QVariant seen;
  QMetaObject::invokeMethod(widget->rootObject(), "viewPos", Q_RETURN_ARG(QVariant, seen));
  EXPECT_EQ(seen.toPoint(), window.mapToGlobal(QPoint(20, 30)));
  auto* line = widget->rootObject()->findChild<Line*>("cursor");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->width(), 1.0);
  EXPECT_EQ(line->height(), 40.0);

  const QImage shown = widget->grabFramebuffer();
  ASSERT_FALSE(shown.isNull());
  for (const int y : {2, 20, 37}) {
    EXPECT_EQ(shown.pixelColor(10, y), QColor(255, 210, 0)) << y;
    EXPECT_EQ(shown.pixelColor(14, y), QColor(Qt::black)) << y;
  }
}

}  // namespace
}  // namespace atelier
