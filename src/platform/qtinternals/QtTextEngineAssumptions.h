#pragma once
// What the fast paths take for granted about the data of Qt's text engine, checked where the
// compiler can: a Qt whose data differs does not build them. What only running can show is
// checked by the tests labelled qtprivate.
#include <QtCore/private/qunicodetools_p.h>
#include <QtGui/private/qtextdocument_p.h>
#include <QtGui/private/qtextengine_p.h>

#include <cstdint>
#include <type_traits>

namespace qtinternals {

// Lengths are 26.6 fixed point in an int: 64 to the pixel.
static_assert(sizeof(QFixed) == sizeof(int) && std::is_trivially_copyable_v<QFixed>);
static_assert(QFixed(1).value() == 64 && QFixed::fromFixed(96).toInt() == 2);
// Glyph arrays and the analysis are moved, compared and cleared as bytes.
static_assert(std::is_trivially_copyable_v<QFixedPoint> &&
              sizeof(QFixedPoint) == 2 * sizeof(QFixed));
static_assert(std::is_same_v<glyph_t, quint32>);
static_assert(std::is_trivially_copyable_v<QGlyphJustification>);
static_assert(std::is_trivially_copyable_v<QGlyphAttributes> && sizeof(QGlyphAttributes) == 1);
static_assert(std::is_trivially_copyable_v<QScriptAnalysis>);
static_assert(std::is_trivially_copyable_v<QCharAttributes> && sizeof(QCharAttributes) == 1);
static_assert(std::is_trivially_copyable_v<QScriptLine>);
// Clusters are one unsigned short per character.
static_assert(std::is_same_v<decltype(QTextEngine::LayoutData::logClustersPtr), unsigned short *>);
// The layout data's own memory, the room in it, and whether it lies on the stack.
static_assert(std::is_same_v<decltype(QTextEngine::LayoutData::memory), void **>);
using RoomCount = decltype(QTextEngine::LayoutData::allocated);
static_assert(std::is_integral_v<RoomCount> && sizeof(RoomCount) >= sizeof(int)); // int in 6.4
// A fragment's size and its place in the document's buffer.
static_assert(std::is_same_v<decltype(QTextFragmentData::stringPosition), int>);
static_assert(
    std::is_same_v<std::remove_extent_t<decltype(QTextFragmentData::size_array)>, quint32>);

// Qt sums widths in 26.6 fixed point in an int, which a line of megabytes overflows; the sums
// here wrap as Qt's do, without overflowing in this program.
inline QFixed wrappedFixed(std::int64_t value)
{
    return QFixed::fromFixed(static_cast<int>(static_cast<std::uint32_t>(value)));
}

inline QFixed wrappedSum(QFixed a, QFixed b)
{
    return wrappedFixed(static_cast<std::int64_t>(a.value()) + b.value());
}

inline QFixed wrappedDifference(QFixed a, QFixed b)
{
    return wrappedFixed(static_cast<std::int64_t>(a.value()) - b.value());
}

} // namespace qtinternals
