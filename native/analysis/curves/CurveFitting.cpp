// Curve-fitting routines behind the regression classes, the band tilt and the
// profile smoothing. See CurveFitting.h for the contracts.
#include "curves/CurveFitting.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace OstrelNative {

namespace {

// One absolute threshold decides when a spread, divisor or coefficient counts as zero. It does not
// scale with the data: two x values 1e-11 apart have a spread of 5e-23 and are refused as equal.
constexpr double kTiny = 1e-20;

// Number of different x values among points sorted by x.
int distinctSortedX(const std::vector<CurvePoint>& sorted)
{
    // Only neighbours are compared, so equal x values must stand side by side: 1, 1, 2, 5, 5
    // counts 3.
    int count = 0;
    for (size_t i = 0; i < sorted.size(); ++i)
        if (i == 0 || sorted[i].x != sorted[i - 1].x)
            ++count;
    return count;
}

// A polynomial of degree d is determined only by d + 1 different abscissae;
// with fewer the least-squares system is singular and its numbers are noise.
bool hasDistinctX(const std::vector<CurvePoint>& points, int needed)
{
    // The copy is sorted so that the caller's points keep their order.
    std::vector<CurvePoint> sorted(points);
    std::sort(sorted.begin(), sorted.end(),
              [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    return distinctSortedX(sorted) >= needed;
}

// Kinds 1 to 3 pair a power of x with y; the others pair two powers of x, so that the r of
// lineSums becomes the correlation between two regressors, which the quadratic and cubic fits
// need. Any kind outside 1 to 5 lands in the last case.
void regressorAndResponse(int kind, const CurvePoint& p, double& X, double& Y)
{
    const double x2 = p.x * p.x;
    const double x3 = x2 * p.x;
    switch (kind) {
    case 1: X = p.x; Y = p.y; break;
    case 2: X = x2; Y = p.y; break;
    case 3: X = x3; Y = p.y; break;
    case 4: X = x2; Y = p.x; break;
    case 5: X = x3; Y = p.x; break;
    default: X = x3; Y = x2; break;
    }
}

bool fillWork(PolynomialFitWork& work, const double* xs, const double* ys, int n)
{
    // The sign test must come before the cast below, where a negative n would turn into a huge
    // size.
    if (n <= 0 || !xs || !ys)
        return false;
    work.points.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        work.points[static_cast<size_t>(i)] = CurvePoint{xs[i], ys[i]};
    return true;
}

} // namespace

double safeSqrt(double v)
{
    return v >= 0.0 ? std::sqrt(v) : 0.0;
}

int compareByX(const CurvePoint& a, const CurvePoint& b)
{
    if (a.x > b.x)
        return 1;
    if (a.x < b.x)
        return -1;
    return 0;
}

void sortPoints(CurvePoint* points, int n)
{
    if (!points)
        return;
    // Equal x values may change their relative order, because a swap carries the displaced point
    // past others: (2,a), (2,b), (1,c) becomes (1,c), (2,b), (2,a). With n below 2 the loop does
    // not run.
    for (int i = 0; i + 1 < n; ++i) {
        int smallest = i;
        for (int j = i + 1; j < n; ++j)
            if (compareByX(points[j], points[smallest]) < 0)
                smallest = j;
        if (smallest != i)
            std::swap(points[i], points[smallest]);
    }
}

bool lineSums(int kind, const CurvePoint* points, int n, LineSums& s)
{
    // The record is reset first, so a refused call leaves slope, intercept and r at 0 and not at
    // values from an earlier use.
    s = LineSums();
    if (n <= 1 || !points)
        return false;
    s.n = n;
    for (int i = 0; i < n; ++i) {
        double X = 0.0, Y = 0.0;
        regressorAndResponse(kind, points[i], X, Y);
        s.sumX += X;
        s.sumY += Y;
        s.sumXX += X * X;
        s.sumYY += Y * Y;
        s.sumXY += X * Y;
        if (i == 0) {
            s.minX = s.maxX = X;
            s.minY = s.maxY = Y;
        } else {
            s.minX = std::min(s.minX, X);
            s.maxX = std::max(s.maxX, X);
            s.minY = std::min(s.minY, Y);
            s.maxY = std::max(s.maxY, Y);
        }
    }
    const double dn = n;
    // Sum of squares about the mean, without a second pass over the points: x = 1, 2, 3 gives 14 -
    // 36 / 3 = 2. For equal x values rounding may leave it slightly off zero, even negative.
    s.sxx = s.sumXX - s.sumX * s.sumX / dn;
    // Written so that a not-a-number spread refuses the fit as well.
    if (!(s.sxx >= kTiny))
        return false;
    s.sxy = s.sumXY - s.sumY * s.sumX / dn;
    s.meanX = s.sumX / dn;
    s.meanY = s.sumY / dn;
    s.slope = s.sxy / s.sxx;
    s.intercept = s.sumY / dn - (s.sumX / dn) * s.slope;
    s.syy = std::max(s.sumYY - s.sumY * s.sumY / dn, 0.0);
    const double product = s.sxx * s.syy;
    const double q = product >= 0.0 ? std::sqrt(product) : 0.0;
    // As sxx is at least 1e-20 here, a q this small means that Y hardly varies; a flat line then
    // fits and r is 1. The 0 is left for a not-a-number spread, which also ends up with q = 0.
    if (std::fabs(q) < kTiny)
        s.r = std::fabs(s.syy) < kTiny ? 1.0 : 0.0;
    else
        s.r = s.sxy / q;
    // Rounding can push the quotient just past 1 in size, which would make 1 - r² negative in the
    // polynomial fits.
    if (n > 2)
        s.r = std::clamp(s.r, -1.0, 1.0);
    return true;
}

bool fitLine(PolynomialFitWork& work)
{
    const int n = static_cast<int>(work.points.size());
    if (n < 2)
        return false;
    LineSums s;
    if (!lineSums(1, work.points.data(), n, s))
        return false;
    // Both lines come from the same sums. For (1,2), (2,4), (3,7) the free line has slope 5 / 2 =
    // 2.5 and intercept -0.667, while the line through the origin has slope 31 / 14 = 2.214.
    work.lineIntercept = s.intercept;
    work.lineSlope = s.slope;
    work.lineRSquared = s.r * s.r;
    work.originSlope = s.sumXY / s.sumXX; // Σx² >= Sxx > 0 here
    return true;
}

// Solves the regression on x and x² in standardised units, where only the three pairwise
// correlations matter, and then scales the two coefficients back to the units of the data. The
// results in work are written only after every check has passed.
bool fitQuadratic(PolynomialFitWork& work)
{
    const int n = static_cast<int>(work.points.size());
    if (n < 3 || !hasDistinctX(work.points, 3))
        return false;
    LineSums s1, s2, s4;
    const CurvePoint* p = work.points.data();
    if (!lineSums(1, p, n, s1) || !lineSums(2, p, n, s2) || !lineSums(4, p, n, s4))
        return false;
    // e is the correlation between x and x², and f the determinant of their 2 by 2 correlation
    // matrix. When x covers a narrow range far from zero, x² is almost a straight line in x, f
    // approaches 0 and the two effects cannot be told apart.
    const double e = s4.r;
    const double f = 1.0 - e * e;
    if (!(f > kTiny))
        return false;
    const double r1 = s1.r;
    const double r2 = s2.r;
    // For x = -1, 0, 1 and y = x², e is 0, so the betas equal the plain correlations 0 and 1; the
    // scaling below then gives the coefficients 0, 0, 1.
    const double beta1 = (r1 - e * r2) / f;
    const double beta2 = (r2 - e * r1) / f;
    const double dn1 = n - 1;
    const double sy = safeSqrt(s1.syy / dn1);
    const double sx = safeSqrt(s1.sxx / dn1);
    const double sx2 = safeSqrt(s2.sxx / dn1);
    // Both spreads are at least the square root of 1e-20 / (n - 1): no zero divisor.
    work.quadratic[1] = sy / sx * beta1;
    work.quadratic[2] = sy / sx2 * beta2;
    // The fitted curve passes through the means of y, x and x², which fixes the constant once the
    // other two coefficients are known.
    work.quadratic[0] = s1.meanY - work.quadratic[1] * s1.meanX - work.quadratic[2] * s2.meanX;
    // R² follows from the standardised coefficients and correlations, so no pass over the
    // residuals is needed.
    work.quadraticRSquared = beta2 * r2 + beta1 * r1;
    return true;
}

bool fitCubic(PolynomialFitWork& work)
{
    const int n = static_cast<int>(work.points.size());
    if (n < 4 || !hasDistinctX(work.points, 4))
        return false;
    // Entry 0 stays empty so that the index equals the kind passed to lineSums.
    LineSums s[7];
    const CurvePoint* p = work.points.data();
    for (int kind = 1; kind <= 6; ++kind)
        if (!lineSums(kind, p, n, s[kind]))
            return false;
    const double r12 = s[4].r, r13 = s[5].r, r23 = s[6].r;
    const double r1y = s[1].r, r2y = s[2].r, r3y = s[3].r;
    // Determinant of the 3 by 3 correlation matrix of x, x² and x³. The three betas below are
    // Cramer's rule with this divisor; with uncorrelated regressors it is 1 and each beta is
    // simply the correlation with y.
    const double det = 2.0 * r12 * r13 * r23 + 1.0 - r12 * r12 - r13 * r13 - r23 * r23;
    // The correlation matrix of x, x², x³ is positive definite for four or more
    // different x; a determinant that rounding drove to zero or below has no solution.
    if (!(det > 0.0))
        return false;
    const double beta1 =
        (r12 * (r23 * r3y - r2y) + (1.0 - r23 * r23) * r1y + r13 * (r23 * r2y - r3y)) / det;
    const double beta2 =
        (r12 * (r13 * r3y - r1y) + r2y * (1.0 - r13 * r13) + (r13 * r1y - r3y) * r23) / det;
    const double beta3 =
        (r13 * (r12 * r2y - r1y) + r3y * (1.0 - r12 * r12) + r23 * (r12 * r1y - r2y)) / det;
    const double dn1 = n - 1;
    const double sy = safeSqrt(s[1].syy / dn1);
    const double sx = safeSqrt(s[1].sxx / dn1);
    const double sx2 = safeSqrt(s[2].sxx / dn1);
    const double sx3 = safeSqrt(s[3].sxx / dn1);
    work.cubic[1] = sy / sx * beta1;
    work.cubic[2] = sy / sx2 * beta2;
    work.cubic[3] = sy / sx3 * beta3;
    work.cubic[0] = s[1].meanY - work.cubic[1] * s[1].meanX - work.cubic[2] * s[2].meanX
                    - work.cubic[3] * s[3].meanX;
    work.cubicRSquared = beta2 * r2y + beta1 * r1y + beta3 * r3y;
    return true;
}

bool linearFit(const double* xs, const double* ys, int n, double& intercept, double& slope,
               double& rSquared, bool throughOrigin)
{
    // Growing the point array can throw, and the catch turns that into false. The output arguments
    // are assigned only after a successful fit, so a failure leaves them untouched.
    try {
        PolynomialFitWork work;
        if (!fillWork(work, xs, ys, n) || !fitLine(work))
            return false;
        if (throughOrigin) {
            intercept = 0.0;
            slope = work.originSlope;
            // A square cannot be negative, so -1 tells the caller that no R² was computed for this
            // line.
            rSquared = -1.0;
        } else {
            intercept = work.lineIntercept;
            slope = work.lineSlope;
            rSquared = work.lineRSquared;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool quadraticFit(const double* xs, const double* ys, int n, double c[3], double& rSquared)
{
    try {
        PolynomialFitWork work;
        if (!fillWork(work, xs, ys, n) || !fitQuadratic(work))
            return false;
        std::copy(work.quadratic, work.quadratic + 3, c);
        rSquared = work.quadraticRSquared;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool cubicFit(const double* xs, const double* ys, int n, double c[4], double& rSquared)
{
    try {
        PolynomialFitWork work;
        if (!fillWork(work, xs, ys, n) || !fitCubic(work))
            return false;
        std::copy(work.cubic, work.cubic + 4, c);
        rSquared = work.cubicRSquared;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void addWeightedPoint(WeightedSums& s, double x, double y, double w)
{
    s.w += w;
    s.wx += w * x;
    s.wxx += w * x * x;
    s.wy += w * y;
    s.wyy += w * y * y;
    s.wxy += w * x * y;
}

void weightedLineFit(const WeightedSums& s, int n, double& slope, double& intercept)
{
    double meanX = 0.0, meanY = 0.0;
    // With a total weight of practically zero the means stay 0 in place of a division by zero;
    // empty sums therefore give slope 0 and intercept 0.
    if (!(std::fabs(s.w) < kTiny)) {
        meanX = s.wx / s.w;
        meanY = s.wy / s.w;
    }
    // Weighted spread about the mean. Points (0,1) and (2,5) with weight 1 give sxx = 4 - 2 · 1 =
    // 2 and slope (10 - 2 · 3) / 2 = 2, hence intercept 1. Without spread in x the result is the
    // flat line through the mean.
    const double sxx = s.wxx - s.wx * meanX;
    slope = std::fabs(sxx) < kTiny ? 0.0 : (s.wxy - s.wx * meanY) / sxx;
    intercept = meanY - meanX * slope;
}

// Works with p = 1 / (1 + exp(-(s·ln x + k))), so that y = d + (a - d)·p. For a fixed shape (s, k)
// this is a straight line in p, and for fixed asymptotes (a, d) the shape is a straight line in ln
// x. The fit alternates between these two weighted line fits and converts s and k to B and C at
// the end.
bool logisticFit(const double* xs, const double* ys, int n, double& A, double& B, double& C,
                 double& D)
{
    if (n <= 4 || !xs || !ys)
        return false;
    try {
        std::vector<CurvePoint> pts(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The logarithm needs a positive x, so zero and negative values are moved to 1e-6 and
            // large ones capped at 1e7.
            double x = xs[i];
            if (x < kTiny)
                x = 1e-6;
            else if (x > 1e7)
                x = 1e7;
            pts[static_cast<size_t>(i)] = CurvePoint{x, ys[i]};
        }
        // Must precede the next steps: the starting asymptotes are the responses at the smallest
        // and largest x, and L is indexed in the same order as pts.
        sortPoints(pts.data(), n);

        double a = pts.front().y;
        double d = pts.back().y;
        if (std::fabs(a - d) < kTiny)
            return false;
        std::vector<double> L(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            L[static_cast<size_t>(i)] = std::log(pts[static_cast<size_t>(i)].x);

        // Start: the logit line through the points between 5% and 95% of the span.
        // Weights divide by a response; a point whose divisor is zero carries none.
        double s = 0.0, k = 0.0;
        {
            WeightedSums sums;
            for (int i = 0; i < n; ++i) {
                const double li = L[static_cast<size_t>(i)];
                const double y = pts[static_cast<size_t>(i)].y;
                // Since x was capped at 1e7, ln x stays below 16.2, and it is the lower bound that
                // takes effect: x below about 1.03e-10 is left out.
                if (li < -23.0 || li > 23.0)
                    continue;
                // f is the fraction of the way from d to a. The logit is infinite at 0 and 1, so
                // the ends must be dropped. With a = 10, d = 0 and y = 5, f is 0.5, the logit 0,
                // spread 2.5 and the weight 6.25 / 5 = 1.25.
                const double f = (y - d) / (a - d);
                if (f < 0.05 || f > 0.95 || y == 0.0)
                    continue;
                const double spread = (a - d) * f * (1.0 - f);
                addWeightedPoint(sums, li, std::log(f / (1.0 - f)), spread * spread / y);
            }
            weightedLineFit(sums, n, s, k);
        }

        // The number of passes is fixed, with no convergence test. Each half uses what the other
        // half has just updated, so their order matters.
        for (int pass = 0; pass < 4; ++pass) {
            // Asymptotes for the current shape.
            {
                WeightedSums sums;
                for (int i = 0; i < n; ++i) {
                    const double p = 1.0 / (1.0 + std::exp(-(s * L[static_cast<size_t>(i)] + k)));
                    const double divisor = p * (a - d) + d;
                    const double w = divisor == 0.0 ? 0.0 : 1.0 / divisor;
                    addWeightedPoint(sums, p, pts[static_cast<size_t>(i)].y, w);
                }
                double m = 0.0, q = 0.0;
                weightedLineFit(sums, n, m, q);
                // The line is y = m·p + q: at p = 0 it gives d, at p = 1 it gives a.
                a = m + q;
                d = q;
            }
            // Shape for the current asymptotes, linearised around the current curve.
            {
                // The asymptotes may have met, and the working response below divides by a - d.
                if (std::fabs(a - d) < kTiny)
                    d -= 0.0001;
                WeightedSums sums;
                for (int i = 0; i < n; ++i) {
                    const double li = L[static_cast<size_t>(i)];
                    if (li < -23.0 || li > 23.0)
                        continue;
                    const double y = pts[static_cast<size_t>(i)].y;
                    const double z = k + s * li;
                    const double p = 1.0 / (1.0 + std::exp(-z));
                    // Far out on the curve p(1 - p) vanishes and cannot be a divisor: at z = 40 p
                    // rounds to exactly 1, at z = -50 it is about 2e-22. Such a point enters with
                    // weight 0.
                    if (std::fabs(p - 1.0) < kTiny || std::fabs(p) < kTiny) {
                        addWeightedPoint(sums, li, z, 0.0);
                        continue;
                    }
                    const double divisor = d + p * (a - d);
                    const double spread = (a - d) * p * (1.0 - p);
                    const double w = divisor == 0.0 ? 0.0 : spread * spread / divisor;
                    // First-order estimate of the observed logit, taken from the current curve.
                    // With z = 0, p = 0.5 and an observed fraction of 0.6 it is 0.1 / 0.25 = 0.4,
                    // against a true logit of 0.405. Unlike the logit, it stays finite when y lies
                    // outside the asymptotes.
                    const double Y = ((y - d) / (a - d) - p) / (p * (1.0 - p)) + z;
                    addWeightedPoint(sums, li, Y, w);
                }
                weightedLineFit(sums, n, s, k);
            }
        }

        // c stays 0 when k or s is practically zero or the exponential would come near overflow (a
        // double ends near exp(709.78)), and the function then returns false. A to D are assigned
        // even in that case.
        double c = 0.0;
        if (std::fabs(k) > kTiny && std::fabs(s) > kTiny && std::fabs(k / s) < 709.5)
            c = std::exp(-k / s);
        A = a;
        // At x = exp(-k / s) the exponent s·ln x + k is 0 and p is 0.5, so C is the x halfway
        // between the asymptotes. B takes the opposite sign because the published form raises x /
        // C in the denominator.
        B = -s;
        C = c;
        D = d;
        return !(std::fabs(c) < kTiny);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool solveLinearX(double c0, double c1, double y, double& x)
{
    if (std::fabs(c1) < kTiny)
        return false;
    x = (y - c0) / c1;
    return true;
}

bool solveQuadraticX(double c0, double c1, double c2, double y, double expected, double& x)
{
    const double disc = c1 * c1 - 4.0 * c2 * (c0 - y);
    if (disc < 0.0)
        return false;
    // Without a real x² term the root formula would divide by almost zero, so the equation is
    // solved as a line.
    if (std::fabs(c2) < kTiny) {
        if (std::fabs(c1) < kTiny)
            return false;
        x = (y - c0) / c1;
        return true;
    }
    const double root = std::sqrt(disc);
    const double rMinus = (-root - c1) / (2.0 * c2);
    const double rPlus = (root - c1) / (2.0 * c2);
    // rPlus is the larger root for positive c2 but the smaller one for negative c2; the test for a
    // positive value applies to rPlus in both cases. For x² = 4, expected 1 picks 2, and expected
    // 0 is a tie, which goes to rMinus = -2.
    x = (std::fabs(rMinus - expected) > std::fabs(rPlus - expected) && rPlus > 0.0) ? rPlus
                                                                                    : rMinus;
    return true;
}

bool splineSegmentSolveX(double c0, double c1, double c2, double c3, double y, double expected,
                         double& x)
{
    if (std::fabs(c3) < kTiny)
        return solveQuadraticX(c0, c1, c2, y, expected, x);

    // Dividing by c3 gives x³ + a2·x² + a1·x + a0 = 0. The sign of Q³ - R² then separates three
    // real roots, found through cosines, from a single one, found through a cube root.
    const double a2 = c2 / c3;
    const double a1 = c1 / c3;
    const double a0 = (c0 - y) / c3;
    const double Q = (a2 * a2 - 3.0 * a1) / 9.0;
    const double R = (2.0 * a2 * a2 * a2 - 9.0 * a2 * a1 + 27.0 * a0) / 54.0;
    const double q3 = Q * Q * Q;

    if (q3 - R * R >= 0.0) {
        // Three real roots (Q >= 0 here). A triple root has Q = R = 0; rounding
        // may push the cosine just outside -1..1 where the roots are double.
        const double rootQ = std::sqrt(q3);
        const double cosine = rootQ > 0.0 ? std::clamp(R / rootQ, -1.0, 1.0) : 0.0;
        const double theta = std::acos(cosine);
        const double scale = -2.0 * std::sqrt(Q);
        const double shift = a2 / 3.0;
        // For x³ - x = 0, Q is 1/3, R is 0 and theta is 90 degrees, which gives the roots -1, 1
        // and 0 in this order. On equal distances the earlier root wins.
        const double x1 = scale * std::cos(theta / 3.0) - shift;
        const double x2 = scale * std::cos((theta + 6.283185308) / 3.0) - shift;
        const double x3 = scale * std::cos((theta + 12.566370616) / 3.0) - shift;
        const double d1 = std::fabs(x1 - expected);
        const double d2 = std::fabs(x2 - expected);
        const double d3 = std::fabs(x3 - expected);
        if (d1 <= d2 && d1 <= d3)
            x = x1;
        else if (d1 >= d2 && d2 <= d3)
            x = x2;
        else if (d1 >= d3 && d2 >= d3)
            x = x3;
        else
            return false; // not-a-number roots: there is no answer to give
        return true;
    }

    // Adding |R| avoids cancellation between two nearly equal numbers; sigma restores the sign
    // afterwards. For x³ = 8, Q is 0, R is -4, G is the cube root of 4 + 4 = 2 and x = 2. As there
    // is only one real root, expected plays no part.
    const double G = std::pow(std::sqrt(R * R - q3) + std::fabs(R), 0.3333333333333333);
    if (!(G > 0.0))
        return false;
    const double sigma = R >= 0.0 ? 1.0 : -1.0;
    x = -a2 / 3.0 - sigma * (G + Q / G);
    return true;
}

bool smoothingSplineFit(const double* xs, const double* ys, int n, double* a, double* b, double* c,
                        double* d, double S)
{
    if (!xs || !ys || !a || !b || !c || !d || n < 2 || n > kMaxSplinePoints)
        return false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;
    // Only equality is tested here; ascending order is up to the caller.
    for (int i = 0; i + 1 < n; ++i)
        if (xs[i + 1] - xs[i] == 0.0)
            return false;
    try {
        // Work arrays run from index -2 to n + 1 so that the elimination may
        // read the zeros just outside the inner points.
        const size_t size = static_cast<size_t>(n) + 4;
        std::vector<double> rBuf(size), r1Buf(size), r2Buf(size), tBuf(size), t1Buf(size),
            uBuf(size), vBuf(size), dyBuf(size);
        double* r = rBuf.data() + 2;
        double* r1 = r1Buf.data() + 2;
        double* r2 = r2Buf.data() + 2;
        double* t = tBuf.data() + 2;
        double* t1 = t1Buf.data() + 2;
        double* u = uBuf.data() + 2;
        double* v = vBuf.data() + 2;
        double* dy = dyBuf.data() + 2;
        for (int i = 0; i < n; ++i) {
            // A point with y = 0 has standard deviation 0, so its v below is 0 and the spline
            // passes exactly through it at any weight. The caller's four tables serve as scratch
            // space until the final coefficients are written.
            dy[i] = std::fabs(ys[i]);
            a[i] = b[i] = c[i] = d[i] = 0.0;
        }
        auto dx = [xs](int i) { return xs[i + 1] - xs[i]; };

        for (int i = 1; i <= n - 2; ++i) {
            // Change of slope at each inner point, the right-hand side of the system for u. For x
            // = 0, 1, 2 and y = 0, 1, 4 it is 3 - 1 = 2, t is 4/3, and at p = 0 this gives u =
            // 1.5.
            a[i] = (ys[i + 1] - ys[i]) / dx(i) - (ys[i] - ys[i - 1]) / dx(i - 1);
            t[i] = 2.0 * (dx(i - 1) + dx(i)) / 3.0;
            t1[i] = dx(i) / 3.0;
            r2[i] = dy[i - 1] / dx(i - 1);
            r[i] = dy[i + 1] / dx(i);
            r1[i] = -dy[i] / dx(i - 1) - dy[i] / dx(i);
        }
        // b, c and d take the diagonal and the two off-diagonals of a banded matrix. They must be
        // complete before the iteration, which overwrites r, r1 and r2 with its elimination
        // factors.
        for (int i = 1; i <= n - 2; ++i) {
            b[i] = r[i] * r[i] + r1[i] * r1[i] + r2[i] * r2[i];
            c[i] = r[i] * r1[i + 1] + r1[i] * r2[i + 1];
            d[i] = r[i] * r2[i + 2];
        }

        double p = 0.0;
        double F = -S;
        // Newton on the weight converges in a handful of steps; the bound only
        // keeps a degenerate system from spinning.
        for (int iteration = 0; iteration < 200; ++iteration) {
            double f = 0.0, g = 0.0, h = 0.0;
            for (int i = 1; i <= n - 2; ++i) {
                r1[i - 1] = f * r[i - 1];
                r2[i - 2] = g * r[i - 2];
                r[i] = 1.0 / (p * b[i] + t[i] - f * r1[i - 1] - g * r2[i - 2]);
                u[i] = a[i] - r1[i - 1] * u[i - 1] - r2[i - 2] * u[i - 2];
                f = p * c[i] + t1[i] - h * r1[i - 1];
                g = h;
                h = d[i] * p;
            }
            // Back substitution from the last inner point. u[n - 1] and u[n] are never written and
            // stay 0, which gives the natural end condition and cancels the entries of r1 and r2
            // that the elimination did not replace.
            for (int i = n - 2; i >= 1; --i)
                u[i] = r[i] * u[i] - r1[i] * u[i + 1] - r2[i] * u[i + 2];

            double E = 0.0;
            h = 0.0;
            for (int i = 0; i <= n - 2; ++i) {
                g = h;
                h = (u[i + 1] - u[i]) / dx(i);
                v[i] = (h - g) * dy[i] * dy[i];
                E += v[i] * (h - g);
            }
            v[n - 1] = -h * dy[n - 1] * dy[n - 1];
            E -= v[n - 1] * h;

            const double previousF = F;
            // The residual at each point is p·v, so F is the sum of squared residuals, each
            // divided by its standard deviation. At p = 0 it is 0, which already meets S = 0 and
            // leaves the interpolating spline.
            F = E * p * p;
            if (!std::isfinite(F))
                return false;
            // Stops once F reaches 99.99% of S, or when it has hardly grown since the previous
            // step.
            if (F >= 0.9999 * S || 0.9999 * F <= previousF)
                break;

            double G = 0.0;
            h = (v[1] - v[0]) / dx(0);
            for (int i = 1; i <= n - 2; ++i) {
                g = h;
                h = (v[i + 1] - v[i]) / dx(i);
                g = h - g - r1[i - 1] * r[i - 1] - r2[i - 2] * r[i - 2];
                G += g * r[i] * g;
                r[i] = g;
            }
            const double H = E - p * G;
            if (!(H > 0.0))
                break;
            // From p = 0 the step is sqrt(S / E): with S = 4 and E = 16 it is 4 / (0.5 · 16) =
            // 0.5, for which p²·E would equal S if E stayed the same.
            p += (S - F) / ((std::sqrt(S / E) + p) * H);
            if (!std::isfinite(p))
                return false;
        }

        // a and c must be complete before the next loop, which reads entry i + 1 of both. It
        // chooses b so that each segment ends at the next a.
        for (int i = 0; i < n; ++i) {
            a[i] = ys[i] - p * v[i];
            c[i] = u[i];
        }
        for (int i = 0; i < n - 1; ++i) {
            d[i] = (c[i + 1] - c[i]) / (3.0 * dx(i));
            b[i] = (a[i + 1] - a[i]) / dx(i) - (dx(i) * d[i] + c[i]) * dx(i);
        }
        // The last point carries the last segment's polynomial on beyond it.
        const double last = dx(n - 2);
        d[n - 1] = d[n - 2];
        // Slope of the last segment at its right end, b + 2·c·h + 3·d·h², shortened by using 3·d·h
        // = c[n - 1] - c[n - 2].
        b[n - 1] = last * (c[n - 1] + c[n - 2]) + b[n - 2];
        a[n - 1] = a[n - 2] + last * (b[n - 2] + last * (c[n - 2] + last * d[n - 2]));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool smoothingSplineEvaluate(int n, const double* a, const double* b, const double* c,
                             const double* d, const double* xs, const double* queryXs,
                             double* outYs, int queryCount)
{
    if (n < 1 || !a || !b || !c || !d || !xs)
        return false;
    // Nothing to evaluate counts as success, so the query arrays may be null in this case.
    if (queryCount <= 0)
        return true;
    if (!queryXs || !outYs)
        return false;
    // The segment index is kept between queries, so ascending queries walk the table once; a
    // smaller x restarts from 0. An x below xs[0] extends the first segment with a negative dt,
    // and one at or beyond the last point uses the last entry.
    int i = 0;
    for (int q = 0; q < queryCount; ++q) {
        const double x = queryXs[q];
        if (x < xs[i])
            i = 0;
        while (i + 1 < n && xs[i + 1] <= x)
            ++i;
        const double dt = x - xs[i];
        outYs[q] = a[i] + dt * (b[i] + dt * (c[i] + dt * d[i]));
    }
    return true;
}

bool elderSouthernFit(const double* xs, const double* ys, int n, double& K, double& y0,
                      double& yAtZero)
{
    if (n <= 0 || !xs || !ys)
        return false;
    const double dn = n;
    double sumX = 0.0, sumY = 0.0, sumXY = 0.0;
    for (int i = 0; i < n; ++i) {
        sumX += xs[i];
        sumY += ys[i];
        sumXY += xs[i] * ys[i];
    }
    const double meanX = sumX / dn;
    const double meanY = sumY / dn;
    const double meanXY = sumXY / dn;
    double sxx = 0.0, syy = 0.0, sxy = 0.0, sxz = 0.0, syz = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dxi = xs[i] - meanX;
        const double dyi = ys[i] - meanY;
        const double dzi = xs[i] * ys[i] - meanXY;
        sxx += dxi * dxi;
        syy += dyi * dyi;
        sxy += dxi * dyi;
        sxz += dxi * dzi;
        syz += dyi * dzi;
    }
    // Determinant of the normal equations for the regression of xy on x and y. It is zero, up to
    // rounding, for fewer than three points or points on a straight line, where no single
    // hyperbola is determined.
    const double det = sxx * syy - sxy * sxy;
    if (!(std::fabs(det) >= kTiny))
        return false;
    const double x0 = (sxx * syz - sxy * sxz) / det;
    // The value at x = 0 divides by x0.
    if (!(std::fabs(x0) >= kTiny))
        return false;
    const double yZero = (syy * sxz - sxy * syz) / det;

    const double first = (xs[0] - x0) * (ys[0] - yZero);
    double deviations = 0.0;
    for (int i = 0; i < n; ++i)
        deviations += (xs[i] - x0) * (ys[i] - yZero) - first;
    // K is the mean of the products (x - x0)·(y - y0), summed as deviations from the first one so
    // that the added terms stay small.
    K = first + deviations / dn;
    y0 = yZero;
    // Setting x = 0 gives -x0·(y - y0) = K. With x0 = -1, y0 = 1 and K = 2 the value is 1 + 2 = 3.
    yAtZero = yZero - K / x0;
    return true;
}

} // namespace OstrelNative
