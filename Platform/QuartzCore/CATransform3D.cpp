/*
 * Builds, combines and takes apart 4x4 matrices that multiply points written as rows, which puts
 * translation in the fourth row and makes the left factor of a product act first. The translate,
 * scale and rotate helpers rest on that order, as do the decompose and compose pair, which must
 * agree on scale, then rotation, then translation.
 */
#include "QuartzCore/CATransform3D.h"

#include <cmath>

bool CATransform3DIsIdentity(const CATransform3D& t) { return t == CATransform3DIdentity; }
bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b) { return a == b; }

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t;
    t.m41 = tx, t.m42 = ty, t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx, t.m22 = sy, t.m33 = sz;
    return t;
}

CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    CGFloat len = std::sqrt(x * x + y * y + z * z);
    // An axis of length zero has no direction, and dividing by it would fill the matrix with NaN.
    if (len == 0) return CATransform3DIdentity;
    x /= len, y /= len, z /= len;
    CGFloat c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    CATransform3D t;
    // Rotation about a unit axis. For a quarter turn about z, c = 0 and s = 1, so m12 = 1 and m21
    // = -1, and (1, 0) goes to (0, 1).
    t.m11 = c + k * x * x, t.m12 = k * x * y + s * z, t.m13 = k * x * z - s * y;
    t.m21 = k * x * y - s * z, t.m22 = c + k * y * y, t.m23 = k * y * z + s * x;
    t.m31 = k * x * z + s * y, t.m32 = k * y * z - s * x, t.m33 = c + k * z * z;
    return t;
}

CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    const CGFloat A[4][4] = {{a.m11, a.m12, a.m13, a.m14}, {a.m21, a.m22, a.m23, a.m24},
                             {a.m31, a.m32, a.m33, a.m34}, {a.m41, a.m42, a.m43, a.m44}};
    const CGFloat B[4][4] = {{b.m11, b.m12, b.m13, b.m14}, {b.m21, b.m22, b.m23, b.m24},
                             {b.m31, b.m32, b.m33, b.m34}, {b.m41, b.m42, b.m43, b.m44}};
    CGFloat R[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            R[i][j] = 0;
            for (int k = 0; k < 4; ++k) R[i][j] += A[i][k] * B[k][j];
        }
    return {R[0][0], R[0][1], R[0][2], R[0][3], R[1][0], R[1][1], R[1][2], R[1][3],
            R[2][0], R[2][1], R[2][2], R[2][3], R[3][0], R[3][1], R[3][2], R[3][3]};
}

CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz) {
    // The new step goes on the left and so acts before t: translating a scale of 2 by 10 gives m41
    // = 20, not 10.
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}
CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}
CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& a) {
    CATransform3D t;
    t.m11 = a.a, t.m12 = a.b, t.m21 = a.c, t.m22 = a.d, t.m41 = a.tx, t.m42 = a.ty;
    return t;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    // Drops the third row and column and the perspective terms.
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

CATransformParts CATransform3DDecompose(const CATransform3D& t) {
    CATransformParts p;
    p.translationX = t.m41;
    p.translationY = t.m42;
    // The first row is scaleX times (cos, sin) of the angle, so it yields both the angle and a
    // scaleX that is never negative.
    p.rotationZ = std::atan2(t.m12, t.m11);
    p.scaleX = std::hypot(t.m11, t.m12);
    CGFloat det = t.m11 * t.m22 - t.m12 * t.m21;
    // The determinant is scaleX times scaleY, so a mirror shows up as a negative scaleY: a scale
    // of (-1, 1) becomes a rotation of pi with scales 1 and -1. Skew has no part to hold it and is
    // lost.
    p.scaleY = p.scaleX == 0 ? std::hypot(t.m21, t.m22) : det / p.scaleX;
    return p;
}

CATransform3D CATransform3DCompose(const CATransformParts& p) {
    CATransform3D t = CATransform3DMakeScale(p.scaleX, p.scaleY, 1);
    t = CATransform3DConcat(t, CATransform3DMakeRotation(p.rotationZ, 0, 0, 1));
    return CATransform3DConcat(t, CATransform3DMakeTranslation(p.translationX, p.translationY, 0));
}
