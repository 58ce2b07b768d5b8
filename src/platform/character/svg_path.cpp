/*
 * Parses SVG path data into a QPainterPath. PathReader is a cursor over the text that skips spaces
 * and commas and reads command letters or numbers; parseSvgPath reads a command, then repeats it
 * while numbers follow, tracking the current point, the subpath start and the last control point
 * that smooth curves reflect.
 */
#include "platform/character/svg_path.h"

#include "platform/platform_error.h"

namespace platform {

namespace {

class PathReader {
public:
    explicit PathReader(const QString& data) : data_(data) {}

    void skipSeparators()
    {
        while (pos_ < data_.size() && (data_[pos_].isSpace() || data_[pos_] == ','))
            ++pos_;
    }

    bool atEnd()
    {
        skipSeparators();
        return pos_ >= data_.size();
    }

    bool nextIsNumber()
    {
        skipSeparators();
        if (pos_ >= data_.size())
            return false;
        const QChar c = data_[pos_];
        return c.isDigit() || c == '-' || c == '+' || c == '.';
    }

    QChar command()
    {
        skipSeparators();
        // Callers check atEnd first; any character is taken as a command and parseSvgPath rejects
        // unknown ones.
        return data_[pos_++];
    }

    double number()
    {
        skipSeparators();
        const qsizetype start = pos_;
        if (pos_ < data_.size() && (data_[pos_] == '-' || data_[pos_] == '+'))
            ++pos_;
        bool dot = false;
        // At most one dot is taken and a sign only at the start, so compact forms split as SVG
        // writes them: "1.5.5" reads 1.5 then .5, and "10-5" reads 10 then -5.
        while (pos_ < data_.size() && (data_[pos_].isDigit() || (data_[pos_] == '.' && !dot))) {
            dot = dot || data_[pos_] == '.';
            ++pos_;
        }
        if (pos_ < data_.size() && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < data_.size() && (data_[pos_] == '-' || data_[pos_] == '+'))
                ++pos_;
            while (pos_ < data_.size() && data_[pos_].isDigit())
                ++pos_;
        }
        bool ok = false;
        // When nothing was read, as with a letter or the end where a number belongs, the
        // conversion fails and the error gives the offset.
        const double v = data_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok)
            throw PlatformError("Path: a number is expected at " + std::to_string(start) + " in \""
                                + data_.toStdString() + "\"");
        return v;
    }

    // x is read in its own statement so that it is taken before y; the order of evaluation inside
    // one expression is unspecified.
    QPointF point(const QPointF& origin) { const double x = number(); return origin + QPointF(x, number()); }

private:
    const QString& data_;
    qsizetype pos_ = 0;
};

} // namespace

QPainterPath parseSvgPath(const QString& data)
{
    PathReader in(data);
    QPainterPath path;
    QPointF current, start, lastControl;
    QChar previous;
    while (!in.atEnd()) {
        const QChar cmd = in.command();
        const bool relative = cmd.isLower();
        const QChar op = cmd.toUpper();
        // origin reads current on each call, so each repeated pair is relative to the point the
        // previous pair reached: "m 10 10 20 0" moves to (10, 10) and draws a line to (30, 10).
        auto origin = [&] { return relative ? current : QPointF(); };
        bool first = true;
        do {
            switch (op.unicode()) {
            case 'M':
                current = in.point(origin());
                if (first) {
                    path.moveTo(current);
                    start = current;
                } else {
                    path.lineTo(current); // further pairs after M are lines
                }
                break;
            case 'L':
                current = in.point(origin());
                path.lineTo(current);
                break;
            case 'H':
                current.setX(in.number() + (relative ? current.x() : 0));
                path.lineTo(current);
                break;
            case 'V':
                current.setY(in.number() + (relative ? current.y() : 0));
                path.lineTo(current);
                break;
            case 'C': {
                const QPointF o = origin();
                const QPointF c1 = in.point(o), c2 = in.point(o), end = in.point(o);
                path.cubicTo(c1, c2, end);
                lastControl = c2;
                current = end;
                break;
            }
            case 'S': {
                const QPointF o = origin();
                const bool smooth = previous == 'C' || previous == 'S';
                // The first control point mirrors the last one about the current point: last (40,
                // 0) and current (50, 10) give (60, 20). After any other command it is the current
                // point.
                const QPointF c1 = smooth ? 2 * current - lastControl : current;
                const QPointF c2 = in.point(o), end = in.point(o);
                path.cubicTo(c1, c2, end);
                lastControl = c2;
                current = end;
                break;
            }
            case 'Q': {
                const QPointF o = origin();
                const QPointF c = in.point(o), end = in.point(o);
                path.quadTo(c, end);
                lastControl = c;
                current = end;
                break;
            }
            case 'T': {
                const bool smooth = previous == 'Q' || previous == 'T';
                const QPointF c = smooth ? 2 * current - lastControl : current;
                const QPointF end = in.point(origin());
                path.quadTo(c, end);
                lastControl = c;
                current = end;
                break;
            }
            case 'Z':
                path.closeSubpath();
                current = start;
                break;
            default:
                throw PlatformError("Path: unknown command '" + QString(cmd).toStdString() + "' in \""
                                    + data.toStdString() + "\"");
            }
            // Kept upper case, so relative and absolute curves count alike for smoothing; before
            // the first command it matches nothing.
            previous = op;
            first = false;
        } while (op != 'Z' && in.nextIsNumber());
    }
    return path;
}

} // namespace platform
