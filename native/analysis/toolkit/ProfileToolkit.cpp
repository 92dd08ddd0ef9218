// The analysis operations of CProfile used on lane traces: a smoothing spline
// evaluated at chosen positions, a peak finder that proposes trial peaks, and a
// Levenberg-Marquardt refinement of a sum of Gaussians started from them.
//
// All working state lives in the call, so fits may run in several threads at
// once. Every loop that iterates towards convergence has a bound: a series
// that never settles (a not-a-number chi-square, say) is a failed fit, not a
// hang.
#include "toolkit/Profile.h"

#include "curves/CurveFitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace OstrelNative {

namespace {

// ---------------------------------------------------------------------------
// Levenberg-Marquardt refinement of a sum of Gaussians.

// Steps per refinement run. A run that has not settled by then is a failure.
constexpr int kMaxFitSteps = 1000;

// Thrown by gaussJordan and caught in refine, which turns it into a failed run, so it does not
// leave the fit.
struct SingularMatrix
{
};

// Square matrix stored by rows.
struct Matrix
{
    int size = 0;
    std::vector<double> cells;

    void resize(int n)
    {
        // Sets all cells to zero. Pointers from row() obtained before this call may dangle after
        // it.
        size = n;
        cells.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    }
    double* row(int i) { return cells.data() + static_cast<std::size_t>(i) * size; }
    const double* row(int i) const { return cells.data() + static_cast<std::size_t>(i) * size; }
};

// Solves m·x = rhs in place by Gauss-Jordan elimination with full pivoting
// (the last of equal-sized pivots); rhs receives x and m its inverse with
// scrambled columns. pivoted, rowOf and columnOf are scratch of m.size entries.
void gaussJordan(Matrix& m, std::vector<double>& rhs, std::vector<int>& pivoted,
                 std::vector<int>& rowOf, std::vector<int>& columnOf)
{
    const int n = m.size;
    // An entry becomes 1 once its column has supplied a pivot. As pivots are moved onto the
    // diagonal, it marks the row of the same number as used too.
    std::fill(pivoted.begin(), pivoted.end(), 0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int pivotRow = -1;
        int pivotColumn = -1;
        for (int j = 0; j < n; ++j) {
            if (pivoted[j] == 1)
                continue;
            const double* mj = m.row(j);
            for (int k = 0; k < n; ++k) {
                if (pivoted[k] == 0) {
                    // The comparison includes equality, so even a matrix of zeros yields a
                    // candidate; the test for a zero pivot below then rejects it.
                    if (std::fabs(mj[k]) >= big) {
                        big = std::fabs(mj[k]);
                        pivotRow = j;
                        pivotColumn = k;
                    }
                } else if (pivoted[k] > 1) {
                    throw SingularMatrix();
                }
            }
        }
        // Only not-a-number entries can leave no candidate at all.
        if (pivotColumn < 0)
            throw SingularMatrix();
        ++pivoted[pivotColumn];
        // Brings the pivot onto the diagonal. The right side is exchanged with it, so the solution
        // comes out in the order of the unknowns.
        if (pivotRow != pivotColumn) {
            std::swap_ranges(m.row(pivotRow), m.row(pivotRow) + n, m.row(pivotColumn));
            std::swap(rhs[pivotRow], rhs[pivotColumn]);
        }
        rowOf[i] = pivotRow;
        columnOf[i] = pivotColumn;
        double* pr = m.row(pivotColumn);
        if (pr[pivotColumn] == 0.0)
            throw SingularMatrix();
        const double inverse = 1.0 / pr[pivotColumn];
        // The pivot cell is set to 1 before the scaling, so that it ends up holding the inverse's
        // entry. For the single equation 4x = 8 the cell becomes 0.25 and the right side 2.
        pr[pivotColumn] = 1.0;
        for (int l = 0; l < n; ++l)
            pr[l] *= inverse;
        rhs[pivotColumn] *= inverse;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == pivotColumn)
                continue;
            double* rl = m.row(ll);
            const double factor = rl[pivotColumn];
            // Cleared first for the same reason: the loop then leaves the inverse's entry here
            // instead of a zero. The factor must be saved beforehand.
            rl[pivotColumn] = 0.0;
            for (int l = 0; l < n; ++l)
                rl[l] -= pr[l] * factor;
            rhs[ll] -= rhs[pivotColumn] * factor;
        }
    }
}

// The fit's working state for one call: parameters a (height, position,
// width per peak), their fit flags, and the curvature matrix and gradient over
// the fitted parameters.
class GaussianFit
{
public:
    // The samples are borrowed and must outlive this object; the parameters and flags are taken
    // over, one flag for each parameter.
    GaussianFit(const double* ys, int32_t count, int32_t firstIndex, std::vector<double> params,
                std::vector<char> flags)
        : mYs(ys), mCount(count), mFirstIndex(firstIndex), mA(std::move(params)),
          mFlags(std::move(flags))
    {
        const int ma = static_cast<int>(mA.size());
        // The matrices and gradient cover only the fitted parameters, so this count must be known
        // before they are sized. With all flags off they are empty, no step changes anything, and
        // refine succeeds with the starting values.
        for (char flag : mFlags)
            if (flag)
                ++mFitted;
        mTrial.resize(static_cast<std::size_t>(ma));
        mDerivatives.resize(static_cast<std::size_t>(ma));
        mAlpha.resize(mFitted);
        mTrialAlpha.resize(mFitted);
        mStepMatrix.resize(mFitted);
        mBeta.resize(static_cast<std::size_t>(mFitted));
        mTrialBeta.resize(static_cast<std::size_t>(mFitted));
        mDelta.resize(static_cast<std::size_t>(mFitted));
        mPivoted.resize(static_cast<std::size_t>(mFitted));
        mRowOf.resize(static_cast<std::size_t>(mFitted));
        mColumnOf.resize(static_cast<std::size_t>(mFitted));
    }

    // One refinement run from the current parameters. False when it does not
    // settle or meets a singular matrix.
    bool refine(double tolerance)
    {
        try {
            // Every run starts with this damping, so a second run is not held back by the damping
            // the first ended with.
            mLambda = 0.001;
            // step() solves from mAlpha and mBeta, so they must be filled for the current
            // parameters before the first step.
            mChiSquare = evaluate(mA, mAlpha, mBeta);
            // A not-a-number chi² here would make every later comparison false, and no trial could
            // ever replace it.
            if (!std::isfinite(mChiSquare))
                return false;
            step();
            int settled = 0;
            for (int steps = 1;; ++steps) {
                if (steps >= kMaxFitSteps)
                    return false;
                // A rejected step leaves mChiSquare as it was, so its difference of 0 counts as
                // settled just like a tiny improvement.
                const double previous = mChiSquare;
                step();
                if (previous < mChiSquare)
                    settled = 0;
                else if (std::fabs(previous - mChiSquare) < tolerance)
                    ++settled;
                // Two settled steps end the run. They need not be adjacent, as a large improvement
                // between them does not reset the count.
                if (settled > 1)
                    break;
            }
            // The undamped system gives the covariance of the fitted
            // parameters; the fit is not sound when it is singular.
            mStepMatrix = mAlpha;
            mDelta = mBeta;
            // Solves on copies, so mAlpha and mBeta stay intact. The solution itself is not read;
            // what matters is whether the elimination throws.
            gaussJordan(mStepMatrix, mDelta, mPivoted, mRowOf, mColumnOf);
        } catch (const SingularMatrix&) {
            return false;
        }
        return true;
    }

    const std::vector<double>& parameters() const { return mA; }

private:
    // chi², curvature matrix and gradient at the parameters p.
    double evaluate(const std::vector<double>& p, Matrix& alpha, std::vector<double>& beta)
    {
        const int ma = static_cast<int>(p.size());
        // The sums below add into these arrays, which still hold values from an earlier
        // evaluation.
        std::fill(alpha.cells.begin(), alpha.cells.end(), 0.0);
        std::fill(beta.begin(), beta.end(), 0.0);
        double* dyda = mDerivatives.data();
        double chiSquare = 0.0;
        for (int32_t i = 0; i < mCount; ++i) {
            // Positions are measured in the profile's own indices, not in cells; widening first
            // keeps the sum from overflowing.
            const double x = static_cast<double>(mFirstIndex) + i;
            double model = 0.0;
            for (int k = 0; k < ma; k += 3) {
                const double height = p[k];
                const double width = p[k + 2];
                // The derivatives by height, position and width share these terms. With height 2,
                // position 10, width 2 and x = 12, arg is 1, ex about 0.368 and fac about 1.472,
                // so the derivatives are about 0.368, 0.736 and 0.736.
                const double arg = (x - p[k + 1]) / width;
                const double ex = std::exp(-arg * arg);
                const double fac = height * ex * 2.0 * arg;
                model += height * ex;
                dyda[k] = ex;
                dyda[k + 1] = fac / width;
                dyda[k + 2] = dyda[k + 1] * arg;
            }
            const double residual = mYs[i] - model;
            // l runs over all parameters and j only over the fitted ones: with flags on, off, on,
            // parameter 2 uses row 1.
            for (int l = 0, j = 0; l < ma; ++l) {
                if (!mFlags[l])
                    continue;
                const double weight = dyda[l];
                double* aj = alpha.row(j);
                // Only the lower triangle is summed, since the matrix is symmetric; the upper half
                // is mirrored once after the last sample.
                for (int m = 0, k = 0; m <= l; ++m)
                    if (mFlags[m])
                        aj[k++] += weight * dyda[m];
                beta[j++] += residual * weight;
            }
            chiSquare += residual * residual;
        }
        for (int j = 1; j < mFitted; ++j)
            for (int k = 0; k < j; ++k)
                alpha.row(k)[j] = alpha.row(j)[k];
        return chiSquare;
    }

    // One damped step; a smaller chi² is kept and the damping eased,
    // otherwise the damping grows and everything stays.
    void step()
    {
        mStepMatrix = mAlpha;
        for (int j = 0; j < mFitted; ++j) {
            // Damping enlarges the diagonal only. At 0.001 the step is almost the undamped one; a
            // large value shortens it and turns it towards the gradient.
            mStepMatrix.row(j)[j] = mAlpha.row(j)[j] * (1.0 + mLambda);
            mDelta[j] = mBeta[j];
        }
        gaussJordan(mStepMatrix, mDelta, mPivoted, mRowOf, mColumnOf);
        // Starting from a full copy keeps the fixed parameters at their values, as only fitted
        // ones receive a correction.
        mTrial = mA;
        for (std::size_t l = 0, j = 0; l < mA.size(); ++l)
            if (mFlags[l])
                mTrial[l] = mA[l] + mDelta[j++];
        const double trialChiSquare = evaluate(mTrial, mTrialAlpha, mTrialBeta);
        // A not-a-number chi² fails this comparison, so such a trial is rejected like a worse one.
        if (trialChiSquare < mChiSquare) {
            mLambda *= 0.1;
            mChiSquare = trialChiSquare;
            // Swapping avoids copying the arrays. The old contents left in the trial buffers do no
            // harm, because the next step overwrites them before reading.
            std::swap(mAlpha, mTrialAlpha);
            std::swap(mBeta, mTrialBeta);
            std::swap(mA, mTrial);
        } else {
            mLambda *= 10.0;
        }
    }

    const double* mYs;
    int32_t mCount;
    int32_t mFirstIndex;
    std::vector<double> mA;
    std::vector<char> mFlags;
    int mFitted = 0;
    double mLambda = 0.001;
    double mChiSquare = 0.0;
    std::vector<double> mTrial;
    std::vector<double> mDerivatives;
    Matrix mAlpha;
    Matrix mTrialAlpha;
    Matrix mStepMatrix;
    std::vector<double> mBeta;
    std::vector<double> mTrialBeta;
    std::vector<double> mDelta;
    std::vector<int> mPivoted;
    std::vector<int> mRowOf;
    std::vector<int> mColumnOf;
};

// These become the names of the output profiles when a fit fails. The outputs then hold the trial
// values, and the names tell them from refined ones.
const char* const kFailedHeights = "failed refinement, returning trial Heights";
const char* const kFailedWidths = "failed refinement, returning trial Widths";
const char* const kFailedPositions = "failed refinement, returning trial Positions";

} // namespace

bool CProfile::SmoothingSpline(const CProfile& knotsX, const CProfile& knotsY,
                               std::unique_ptr<CProfile>& result, double smoothing) const
{
    // Cleared first, so each early return leaves the result null.
    result.reset();
    const int32_t n = knotsX.mCount;
    // The tables hold kMaxSplinePoints knots; y is read by position for each x.
    if (n < 2 || n > kMaxSplinePoints || knotsY.mCount < n || !std::isfinite(smoothing))
        return false;
    const double* xs = knotsX.mValues.get();
    const double* ys = knotsY.mValues.get();
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;

    // The fit fills these four tables and the evaluation below reads them, so they must be passed
    // to both in the same order.
    double tables[4][kSplineTableSize] = {};
    if (!smoothingSplineFit(xs, ys, n, tables[0], tables[1], tables[2], tables[3], smoothing))
        return false;
    try {
        result = std::make_unique<CProfile>(mFirst, mLast, "", 0);
    } catch (...) {
        result.reset();
        return false;
    }
    // This profile's values are the x positions and its indices play no part in the evaluation;
    // the result takes over the index range, so each value stands at the index of its position.
    smoothingSplineEvaluate(n, tables[0], tables[1], tables[2], tables[3], xs, mValues.get(),
                            result->mValues.get(), mCount);
    return true;
}

void CProfile::FindPeaks(std::unique_ptr<CProfile>& positions, std::unique_ptr<CProfile>& heights,
                         std::unique_ptr<CProfile>& widths, bool& found, double percent,
                         int32_t maxWidth) const
{
    const char* where = "FindPeaks() in CProfile";
    positions.reset();
    heights.reset();
    widths.reset();
    found = false;
    try {
        // The weights add up to 6, so the smoothed trace is six times too high. That does no harm,
        // as only the sign of its slope is used and heights come from the original samples.
        // Convolve refuses fewer than three samples, which ends in the error below.
        const double kernel[3] = {1.0, 4.0, 1.0};
        const CProfile mask(0, 2, kernel, "", 0);
        const auto smoothed = Convolve(mask);
        const double* s = smoothed->mValues.get();
        const double* v = mValues.get();
        const int32_t n = mCount;

        // The first and last cell keep slope 0, as they lack a neighbour on one side.
        std::vector<double> slope(static_cast<std::size_t>(n), 0.0);
        for (int32_t i = 1; i <= n - 2; ++i)
            slope[i] = (s[i + 1] - s[i - 1]) * 0.5;

        struct Candidate
        {
            int32_t position;
            double height;
            int32_t width;
            double score;
        };
        std::vector<Candidate> candidates;
        // A candidate lies where the slope turns from rising or level to falling between j and j +
        // 1.
        for (int32_t j = 1; j <= n - 3; ++j) {
            if (!(slope[j] >= 0.0 && slope[j + 1] < 0.0))
                continue;
            int32_t right = 1;
            for (int32_t p = j + 2; p < n - 2 && slope[p] < 0.0; ++p)
                ++right;
            int32_t left = 1;
            for (int32_t p = j - 2; p > 1 && slope[p] > 0.0; --p)
                ++left;
            // A third of the longer flank in whole numbers, capped by maxWidth: flanks of 7 and 4
            // give 2. Flanks shorter than 3 give 0, and the filter below drops the candidate.
            const int32_t width = std::min(maxWidth, std::max(left, right) / 3);
            candidates.push_back({j, v[j], width, width * 3.0 * v[j]});
        }
        // Without a candidate the call ends normally, with found false and null results;
        // candidates that all fail the filter are an error instead.
        if (candidates.empty())
            return;

        // Starting at 0 keeps the threshold from going negative when all heights are negative and
        // percent is positive; no candidate passes then.
        double best = 0.0;
        for (const Candidate& c : candidates)
            best = std::max(best, c.score);
        // With a best score of 300 and percent 10, a peak needs a score of at least 30.
        const double threshold = best * percent / 100.0;

        // The pointers refer into candidates, which must not grow from here on.
        std::vector<const Candidate*> peaks;
        for (const Candidate& c : candidates)
            if (c.score >= threshold && c.height != 0.0 && c.width != 0)
                peaks.push_back(&c);
        if (peaks.empty())
            throw CError(4, where);

        const int32_t count = static_cast<int32_t>(peaks.size());
        auto outPositions = std::make_unique<CProfile>(1, count, "", 0);
        auto outHeights = std::make_unique<CProfile>(1, count, "", 0);
        auto outWidths = std::make_unique<CProfile>(1, count, "", 0);
        for (int32_t k = 0; k < count; ++k) {
            // Turns the cell into a profile index, the unit FitGaussians expects: cell 12 in a
            // profile starting at 100 is 112.
            outPositions->mValues[k] = static_cast<double>(peaks[k]->position) + mFirst;
            outHeights->mValues[k] = peaks[k]->height;
            outWidths->mValues[k] = peaks[k]->width;
        }
        // Handed over only once all three are built, so a failed allocation leaves every output
        // null.
        positions = std::move(outPositions);
        heights = std::move(outHeights);
        widths = std::move(outWidths);
        found = true;
    } catch (const CError&) {
        throw CError(4, where);
    } catch (const std::bad_alloc&) {
        throw CError(4, where);
    }
}

void CProfile::FitGaussians(const CProfile& positions, bool fitPositions, const CProfile& heights,
                            bool fitHeights, const CProfile& widths, bool fitWidths,
                            std::unique_ptr<CProfile>& outPositions,
                            std::unique_ptr<CProfile>& outHeights,
                            std::unique_ptr<CProfile>& outWidths, double tolerance) const
{
    const char* where = "FitGaussians() in CProfile";
    const int32_t peaks = heights.mCount;
    // The negated comparison also refuses a not-a-number tolerance. The outputs are set before the
    // throw, so the caller still gets copies of the trial peaks, here with the index ranges of the
    // inputs.
    if (positions.mCount != peaks || widths.mCount != peaks || mCount < 5 || !(tolerance > 0.0)) {
        outHeights = std::make_unique<CProfile>(heights);
        outHeights->SetName(kFailedHeights);
        outWidths = std::make_unique<CProfile>(widths);
        outWidths->SetName(kFailedWidths);
        outPositions = std::make_unique<CProfile>(positions);
        outPositions->SetName(kFailedPositions);
        throw CError(4, where);
    }

    // The curvature matrix has (3 · peaks)² cells.
    const int64_t parameterCount = 3 * static_cast<int64_t>(peaks);
    // Computed in double, because the square of the largest possible parameter count does not fit
    // in int64_t.
    if (static_cast<double>(parameterCount) * static_cast<double>(parameterCount)
        > static_cast<double>(std::vector<double>().max_size()))
        throw CError(0, where);

    // The flags are the fit's integer vector, whose failed allocation has a
    // text of its own.
    std::vector<char> flags;
    try {
        flags.resize(static_cast<std::size_t>(parameterCount));
    } catch (const std::bad_alloc&) {
        throw CError(0, "FitGaussians or FItLogistc() in CProfile");
    } catch (const std::length_error&) {
        throw CError(0, "FitGaussians or FItLogistc() in CProfile");
    }
    std::unique_ptr<GaussianFit> fit;
    try {
        std::vector<double> params(static_cast<std::size_t>(parameterCount));
        // The order height, position, width is the one GaussianFit::evaluate reads in strides of
        // three, and the flags must follow it.
        for (int32_t k = 0; k < peaks; ++k) {
            params[3 * k] = heights.mValues[k];
            params[3 * k + 1] = positions.mValues[k];
            params[3 * k + 2] = widths.mValues[k];
            flags[3 * k] = fitHeights;
            flags[3 * k + 1] = fitPositions;
            flags[3 * k + 2] = fitWidths;
        }
        // The outputs start as copies of the trial values, indexed from 1. If the fit fails later
        // they need only new names.
        outHeights = std::make_unique<CProfile>(1, peaks, heights.mValues.get(), "refined heights", 0);
        outWidths = std::make_unique<CProfile>(1, peaks, widths.mValues.get(), "refined widths", 0);
        outPositions =
            std::make_unique<CProfile>(1, peaks, positions.mValues.get(), "refined positions", 0);
        // The fit reads this profile's samples in place, and mFirst lets it compute x in the same
        // units as the trial positions.
        fit = std::make_unique<GaussianFit>(mValues.get(), mCount, mFirst, std::move(params),
                                            std::move(flags));
    } catch (const std::bad_alloc&) {
        throw CError(0, where);
    } catch (const std::length_error&) {
        throw CError(0, where);
    }

    bool refined = false;
    try {
        // The second run continues from the parameters of the first with fresh damping, and is
        // skipped if the first failed. Both must settle for the fit to count.
        refined = fit->refine(tolerance) && fit->refine(tolerance);
    } catch (const std::bad_alloc&) {
        refined = false;
    }
    if (!refined) {
        outHeights->SetName(kFailedHeights);
        outWidths->SetName(kFailedWidths);
        outPositions->SetName(kFailedPositions);
        throw CError(4, where);
    }

    const std::vector<double>& a = fit->parameters();
    // Parameters held fixed come back with their trial values, apart from the sign of a width.
    for (int32_t k = 0; k < peaks; ++k) {
        outHeights->mValues[k] = a[3 * static_cast<std::size_t>(k)];
        outPositions->mValues[k] = a[3 * static_cast<std::size_t>(k) + 1];
        // The model uses the width only squared, so the fit may settle on either sign: -3.2
        // describes the same peak as 3.2 and is returned as 3.2.
        outWidths->mValues[k] = std::fabs(a[3 * static_cast<std::size_t>(k) + 2]);
    }
}

} // namespace OstrelNative
