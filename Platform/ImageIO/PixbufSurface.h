#pragma once
// Pixels between gdk-pixbuf's straight RGB(A) rows and Cairo's
// premultiplied ARGB32 surfaces.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

// A new surface; null for a pixbuf of another depth or when Cairo cannot
// make one.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf);
// A new RGBA pixbuf of an ARGB32 surface; null when none can be made.
GdkPixbuf* pixbufFromSurface(cairo_surface_t* surface);
// A loader (of the named type, or the one the bytes call for) that read
// the whole of them; null when it could not. The caller unrefs it.
GdkPixbufLoader* loaderWithBytes(const unsigned char* bytes, std::size_t length, const char* type = nullptr);
