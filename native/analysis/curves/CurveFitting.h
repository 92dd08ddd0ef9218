// Curve-fitting routines: least-squares lines, quadratics and cubics, a
// four-parameter logistic fit by iterated weighted least squares, the cubic
// smoothing spline (an interpolating natural spline at weight 0) with its
// evaluation, the Elder-Southern hyperbola fit and the root rules that invert
// polynomials.
//
// Every routine takes plain arrays, keeps its scratch memory to the call,
// throws nothing and reports failure by answering false. Point counts are
// checked before they size or index anything.
#pragma once

#include <vector>

namespace OstrelNative {

struct CurvePoint
{
    double x = 0.0;
    double y = 0.0;
};

// Spline coefficient tables hold one spare entry: at most this many points fit.
constexpr int kSplineTableSize = 96;
constexpr int kMaxSplinePoints = kSplineTableSize - 1;

// 0 for negative (and not-a-number) arguments, the square root otherwise.
double safeSqrt(double v);

// 1 when a.x > b.x, -1 when a.x < b.x, 0 otherwise.
int compareByX(const CurvePoint& a, const CurvePoint& b);

// Ascending by x, in place: each position takes the smallest x found after it.
void sortPoints(CurvePoint* points, int n);

// Straight-line sums for a regressor X against a response Y chosen by kind:
// 1 x|y, 2 x²|y, 3 x³|y, 4 x²|x, 5 x³|x, 6 x³|x².
struct LineSums
{
    int n = 0;
    double sumX = 0.0;
    double sumY = 0.0;
    double sumXX = 0.0;
    double sumYY = 0.0;
    double sumXY = 0.0;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    double slope = 0.0;
    double intercept = 0.0;
    double r = 0.0;
};

// False for n <= 1, a missing array or a regressor without spread.
bool lineSums(int kind, const CurvePoint* points, int n, LineSums& sums);

// Work record of the polynomial fits: the points and the results of each kind.
struct PolynomialFitWork
{
    std::vector<CurvePoint> points;

    double lineIntercept = 0.0;
    double lineSlope = 0.0;
    double lineRSquared = 0.0;
    double originSlope = 0.0; // the line forced through (0, 0)

    double quadratic[3] = {0.0, 0.0, 0.0};
    double quadraticRSquared = 0.0;

    double cubic[4] = {0.0, 0.0, 0.0, 0.0};
    double cubicRSquared = 0.0;
};

bool fitLine(PolynomialFitWork& work);
bool fitQuadratic(PolynomialFitWork& work);
bool fitCubic(PolynomialFitWork& work);

// y = intercept + slope·x. Through the origin the intercept is 0, the slope
// Σxy/Σx² and rSquared -1.
bool linearFit(const double* xs, const double* ys, int n, double& intercept, double& slope,
               double& rSquared, bool throughOrigin);
// y = c[0] + c[1]·x + c[2]·x².
bool quadraticFit(const double* xs, const double* ys, int n, double c[3], double& rSquared);
// y = c[0] + c[1]·x + c[2]·x² + c[3]·x³.
bool cubicFit(const double* xs, const double* ys, int n, double c[4], double& rSquared);

struct WeightedSums
{
    double w = 0.0;
    double wx = 0.0;
    double wxx = 0.0;
    double wy = 0.0;
    double wyy = 0.0;
    double wxy = 0.0;
};

void addWeightedPoint(WeightedSums& sums, double x, double y, double w);
void weightedLineFit(const WeightedSums& sums, int n, double& slope, double& intercept);

// y = (A - D) / (1 + (x / C)^B) + D.
bool logisticFit(const double* xs, const double* ys, int n, double& a, double& b, double& c,
                 double& d);

// c0 + c1·x = y.
bool solveLinearX(double c0, double c1, double y, double& x);
// c0 + c1·x + c2·x² = y; of two roots the one nearer `expected` (the larger
// one only when it is positive).
bool solveQuadraticX(double c0, double c1, double c2, double y, double expected, double& x);
// c0 + c1·x + c2·x² + c3·x³ = y; of three real roots the one nearest
// `expected`. False when no root can be found.
bool splineSegmentSolveX(double c0, double c1, double c2, double c3, double y, double expected,
                         double& x);

// Reinsch's cubic smoothing spline through strictly increasing xs with the
// standard deviation of each y taken as |y|; weight 0 gives the natural cubic
// spline through the points. Segment i is a[i] + b[i]·t + c[i]·t² + d[i]·t³
// with t = x - xs[i]; each table holds at least n entries. False when n is
// outside 2..kMaxSplinePoints, two neighbouring x are equal or memory runs out.
bool smoothingSplineFit(const double* xs, const double* ys, int n, double* a, double* b, double* c,
                        double* d, double smoothing);
bool smoothingSplineEvaluate(int n, const double* a, const double* b, const double* c,
                             const double* d, const double* xs, const double* queryXs,
                             double* outYs, int queryCount);

// (x - x0)·(y - y0) = K, fitted as the linear regression xy = k + y0·x + x0·y.
// Hands out K, y0 and the curve's value at x = 0.
bool elderSouthernFit(const double* xs, const double* ys, int n, double& k, double& y0,
                      double& yAtZero);

} // namespace OstrelNative
