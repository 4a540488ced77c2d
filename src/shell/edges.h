#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace mqdz::shell {

// The resize edge of a frameless window under a point of its content, within `band` pixels of
// the border; corners reach twice the band along each side so that they are easy to hit.
// Pure.
std::optional<GdkWindowEdge> edgeAt(double x, double y, int width, int height, int band);

}  // namespace mqdz::shell
