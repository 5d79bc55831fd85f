#pragma once

#include <string>
#include <vector>

#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/ui/Color.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"

namespace cv {

class TMFont;

// A history's line, and the area below it closed down to a bottom edge.
struct HistoryPaths {
    mac::Path line;
    mac::Path fill;
    // Where the oldest figure stands.
    double firstX = 0;
};

// One history of figures as a filled line graph in a rounded box: the newest figure at the right
// edge, a faint grid whose vertical lines follow the update speed's span, and, with axes, value
// labels on the left and time labels underneath. It only draws what it is given.
class GraphView : public mac::View {
  public:
    GraphView(TMFont& fonts, TaskManagerSettings settings);

    // Oldest first; setting them redraws the graph.
    const std::vector<double>& values() const { return values_; }
    void setValues(std::vector<double> values);

    // The figure drawn at the top edge.
    double maximum = 100;
    mac::Color colour = mac::Color::systemBlue();
    // The stronger of two grid intensities; the grid is drawn either way.
    bool showsGrid = true;
    // Room and labels for the values on the left and the time underneath.
    bool showsAxes = false;
    std::string topLabel = "100%";
    std::string bottomLabel = "0%";

    // The rectangle the line is drawn in, half a point inside the plot area.
    mac::Rect plotRect() const;
    // The number of time divisions for a span in seconds: 6 below two minutes, else one a minute.
    static int divisions(double span);
    // The time label at division boundary `i`, counting down from the span at the left edge.
    static std::string timeLabel(double span, int i);

    void draw(mac::GraphicsContext& context, const mac::Rect& dirty) override;
    std::string className() const override { return "GraphView"; }

  private:
    // Fills the area under the line without smoothing its spiky edge where the line hides it;
    // false when the pixel grid does not allow that here, and nothing was drawn.
    static bool fillCrisply(mac::GraphicsContext& g, const HistoryPaths& paths, const mac::Rect& plot,
                            double lineWidth);

    TMFont& fonts_;
    TaskManagerSettings settings_;
    std::vector<double> values_;
};

// The paths of a history drawn as `drawHistory` draws it.
HistoryPaths historyPaths(const std::vector<double>& fractions, const mac::Rect& band, double bottom);

// An area graph of figures given as fractions (0 at the band's bottom, 1 at its top), the newest
// at the band's right edge and the others one step of a full history apart; the area below the
// line reaches down to `bottom`. Shared by the graphs and the Dock meter.
void drawHistory(mac::GraphicsContext& context, const std::vector<double>& fractions, const mac::Rect& band,
                 double bottom, const mac::Color& colour, double fillAlpha, double lineWidth);

}  // namespace cv
