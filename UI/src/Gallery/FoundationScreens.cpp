// The shared pieces' screens for the gallery, each piece on its own, and the
// appearance settings pane.

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QSize>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/SparklineView.h"
#include "UI/Foundation/StatusBadge.h"
#include "UI/Foundation/StatusDotLabel.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Gallery/ScreenGallery.h"

namespace ombrelith::ui {

namespace {

// A piece at its own size, never smaller than 40 × 20 points.
QImage pieceImage(ScreenStage& stage, QWidget& piece) {
  // expandedTo takes the larger value in each direction separately: a hint of 16 × 30 becomes 40 ×
  // 30.
  piece.resize(piece.sizeHint().expandedTo(QSize(40, 20)));
  return stage.grab(piece);
}

void addPiece(ScreenList& list, std::string state, std::function<QImage(ScreenStage&)> draw) {
  list.push_back({"pieces", std::move(state), {1, 2}, std::move(draw)});
}

}  // namespace

void addFoundationScreens(ScreenList& list) {
  addPiece(list, "sparkline", [](ScreenStage& stage) {
    SparklineView spark;
    std::vector<double> values;
    // Forty points of a sine from 0 to 9.75 radians, about one and a half waves. The values stay
    // between 10 and 90, so the line never touches the edges of the 0 to 100 range set below.
    for (int i = 0; i < 40; ++i) values.push_back(50 + 40 * std::sin(i / 4.0));
    spark.setValues(values, ValueDomain{0, 100});
    spark.setTint(Tokens::Colors::metric(MetricTab::cpu, stage.scheme()));
    spark.resize(120, 32);
    return stage.grab(spark);
  });
  addPiece(list, "figure-text", [](ScreenStage& stage) {
    FigureText figure;
    // Switched off before the figure is set, so the grab cannot catch the number on its way to 42.
    figure.setAnimates(false);
    figure.setColor(Tokens::Colors::label(stage.scheme()));
    figure.setFigure("42%", 42);
    return pieceImage(stage, figure);
  });
  for (const auto& [status, name] :
       {std::pair{MetricStatus::normal, "normal"}, std::pair{MetricStatus::elevated, "elevated"},
        std::pair{MetricStatus::critical, "critical"}}) {
    // The name is used up at once, but the status is copied into the function, which runs after
    // the loop has ended.
    addPiece(list, std::string("status-badge-") + name, [status](ScreenStage& stage) {
      StatusBadge badge(status, true);
      badge.setScheme(stage.scheme(), Contrast::standard);
      return pieceImage(stage, badge);
    });
  }
  addPiece(list, "status-dot-label", [](ScreenStage& stage) {
    const auto scheme = stage.scheme();
    // The outline colour is asked for at increased contrast, unlike the badges above, which are
    // drawn at standard contrast.
    StatusDotLabel dot({QStringLiteral("Charging"), Tokens::Colors::system(SystemColor::green, scheme),
                        Tokens::Colors::statusOutline(MetricStatus::normal, scheme, Contrast::increased), true});
    dot.setScheme(scheme);
    return pieceImage(stage, dot);
  });
  addPiece(list, "row-symbol", [](ScreenStage& stage) {
    RowSymbol symbol("exclamationmark.triangle.fill", Tokens::Colors::warning(stage.scheme()));
    symbol.setScheme(stage.scheme());
    return pieceImage(stage, symbol);
  });
  addPiece(list, "card-header", [](ScreenStage& stage) {
    CardHeader header("Processor", "cpu", MetricStatus::elevated,
                      Tokens::Colors::metric(MetricTab::cpu, stage.scheme()));
    header.setScheme(stage.scheme(), Contrast::standard);
    return pieceImage(stage, header);
  });
  addPiece(list, "card-header-compact", [](ScreenStage& stage) {
    // Too narrow for the badge's title: the title truncates, the dot stays.
    CardHeader header("Processor", "cpu", MetricStatus::elevated,
                      Tokens::Colors::metric(MetricTab::cpu, stage.scheme()));
    header.setScheme(stage.scheme(), Contrast::standard);
    // Measured from the header's own full width, so it is too narrow by about 30 points whatever
    // the font: a full width of 210.6 gives 180. pieceImage would not do here, as it sizes a piece
    // to its hint.
    header.resize(static_cast<int>(header.fullWidth()) - 30, 20);
    return stage.grab(header);
  });
  addPiece(list, "centered-icon-label", [](ScreenStage& stage) {
    CenteredIconLabel centred("sparkles", "What's new");
    centred.setScheme(stage.scheme());
    return pieceImage(stage, centred);
  });
  addPiece(list, "clickable-row-hovered", [](ScreenStage& stage) {
    auto* content = new QLabel("Terminal  ·  12% CPU");
    // HexArgb keeps the colour's alpha in the style sheet; the plain name() would drop it and draw
    // a translucent label colour as opaque.
    content->setStyleSheet(QString("color: %1").arg(Tokens::Colors::label(stage.scheme()).name(QColor::HexArgb)));
    ClickableRow row(content, true, [] {});
    row.setScheme(stage.scheme());
    // Sized by the same rule as pieceImage, but written out because the row has to be shown and
    // hovered between the sizing and the grab.
    row.resize(row.sizeHint().expandedTo(QSize(40, 20)));
    row.show();
    // The point (5, 5) lies inside the row whatever its content, since the row is at least 40 ×
    // 20.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so the row has handled the hover by the time of the
    // grab. It does not take ownership either, which is why the event can live on the stack.
    QCoreApplication::sendEvent(&row, &enter);
    return stage.grab(row);
  });
  addPiece(list, "app-icon-other-users", [](ScreenStage& stage) {
    AppIconView others(core::AppIdentity::otherUsers(), 32);
    return pieceImage(stage, others);
  });
  addPiece(list, "app-icon-executable", [](ScreenStage& stage) {
    AppIconView bare(core::AppIdentity::other("make"), 32);
    return pieceImage(stage, bare);
  });

  list.push_back({"settings", "customize", {1, 2}, [](ScreenStage& stage) {
                    CustomizeSettings pane(stage.customization());
                    pane.setScheme(stage.scheme());
                    // The hint is read after the scheme is set, and the pane gets at least 560 ×
                    // 200 even where its content would need less.
                    pane.resize(pane.sizeHint().expandedTo(QSize(560, 200)));
                    return stage.grab(pane);
                  }});
}

}  // namespace ombrelith::ui
