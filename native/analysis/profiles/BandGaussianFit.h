// Gaussian description of the bands the profile band finder found: each band
// gets y(x) = height x exp(-((x - centre) / width)^2) from closed-form fits
// through two or three of its samples, then a fit error measured after the
// lower bands' curves are taken off a work copy of the profile. No iteration
// to convergence: every loop is bounded by the profile length, and fits that
// do not give finite numbers are refused.
#pragma once

#include "profiles/ProfileBandFinder.h"

#include <cstdint>

namespace OstrelNative {

// Fills list.gaussians (one record per band, allocated when empty) from the
// band shapes and the profile (the finder's work profile, not modified).
// Returns 0, or -1 when the list carries no shape per band, a shape centre lies
// outside the profile, or the work copy cannot be obtained; the Gaussian
// records are then left as they are.
int gaussfit_found_bands(FoundBandList& list, const uint16_t* profile, int32_t count, uint16_t saturationLevel);

// The Gaussian through three points (positions and values all positive):
// sets centre, width and height of fit; false when the points do not describe
// a peak (then fit is unchanged).
bool gaussianFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3, BandGaussian& fit);

// The Gaussian centred at 0 through two points given as distances from the
// centre and values: sets width and height of fit; false when impossible.
bool gaussianFrom2Points(double x1, double x2, double y1, double y2, BandGaussian& fit);

// Sets record.error: 100 x sum |values - curve| / sum curve over the record's
// extent. A record without a finite centre, width and height gets 100.
void gaussianFitError(BandGaussian& record, const uint16_t* values, int32_t count);

// Takes the record's curve off values (never below 0). A record without a
// finite centre, width and height changes nothing.
void subtractGaussian(const BandGaussian& record, uint16_t* values, int32_t count);

} // namespace OstrelNative
