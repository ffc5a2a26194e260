#include "Common/MatrixDecomposition.h"

#include <cmath>
#include <utility>

namespace zel {
namespace Common {

namespace {

// 4 x 4 matrix stored row by row; most steps use only the upper 3 x 3 block.
struct Mat4 {
  double m[4][4];
};

struct Quat {
  double x, y, z, w;
};

constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kPolarTolerance = 1e-6;
// Newton's iteration converges quadratically; a bound only matters for input
// that holds NaN or infinities, where the stop test never succeeds.
constexpr int kMaxPolarIterations = 100;
constexpr int kMaxJacobiSweeps = 20;
constexpr double kVerifyTolerance = 1e-8;
constexpr double kSnapTolerance = 1e-10;

Mat4 Identity4() {
  Mat4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
  return r;
}

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Largest column sum of absolute values of the 3 x 3 block.
double NormOne(const Mat4& a) {
  double best = 0.0;
  for (int j = 0; j < 3; ++j) {
    double sum = std::fabs(a.m[0][j]) + std::fabs(a.m[1][j]) + std::fabs(a.m[2][j]);
    if (sum > best) best = sum;
  }
  return best;
}

// Largest row sum of absolute values of the 3 x 3 block.
double NormInf(const Mat4& a) {
  double best = 0.0;
  for (int i = 0; i < 3; ++i) {
    double sum = std::fabs(a.m[i][0]) + std::fabs(a.m[i][1]) + std::fabs(a.m[i][2]);
    if (sum > best) best = sum;
  }
  return best;
}

// Transposed adjoint (cofactor matrix) of the 3 x 3 block.
Mat4 AdjointTranspose(const Mat4& a) {
  Mat4 r{};
  Cross(a.m[1], a.m[2], r.m[0]);
  Cross(a.m[2], a.m[0], r.m[1]);
  Cross(a.m[0], a.m[1], r.m[2]);
  return r;
}

// Column holding the element of largest magnitude, or -1 for a zero block.
int FindMaxColumn(const Mat4& a) {
  double best = 0.0;
  int col = -1;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double v = std::fabs(a.m[i][j]);
      if (v > best) {
        best = v;
        col = j;
      }
    }
  }
  return col;
}

// Householder vector that maps v onto the z axis, scaled so that the
// reflection is x - u (u . x).
void MakeReflector(const double* v, double* u) {
  double len = std::sqrt(Dot3(v, v));
  u[0] = v[0];
  u[1] = v[1];
  u[2] = v[2] + (v[2] < 0.0 ? -len : len);
  double s = std::sqrt(2.0 / Dot3(u, u));
  u[0] *= s;
  u[1] *= s;
  u[2] *= s;
}

void ReflectColumns(Mat4& a, const double* u) {
  for (int i = 0; i < 3; ++i) {
    double s = u[0] * a.m[0][i] + u[1] * a.m[1][i] + u[2] * a.m[2][i];
    for (int j = 0; j < 3; ++j) a.m[j][i] -= u[j] * s;
  }
}

void ReflectRows(Mat4& a, const double* u) {
  for (int i = 0; i < 3; ++i) {
    double s = Dot3(u, a.m[i]);
    for (int j = 0; j < 3; ++j) a.m[i][j] -= u[j] * s;
  }
}

// Orthogonal factor of a matrix of rank at most one.
Mat4 RankOneOrthogonal(Mat4 mk) {
  Mat4 q = Identity4();
  int col = FindMaxColumn(mk);
  if (col < 0) return q;
  double v1[3] = {mk.m[0][col], mk.m[1][col], mk.m[2][col]};
  double u1[3];
  MakeReflector(v1, u1);
  ReflectColumns(mk, u1);
  double v2[3] = {mk.m[2][0], mk.m[2][1], mk.m[2][2]};
  double u2[3];
  MakeReflector(v2, u2);
  ReflectRows(mk, u2);
  if (mk.m[2][2] < 0.0) q.m[2][2] = -1.0;
  ReflectColumns(q, u1);
  ReflectRows(q, u2);
  return q;
}

// Orthogonal factor of a singular matrix of rank two, from the matrix and its
// transposed adjoint.
Mat4 RankTwoOrthogonal(Mat4 mk, const Mat4& madj_t) {
  int col = FindMaxColumn(madj_t);
  if (col < 0) return RankOneOrthogonal(mk);
  double v1[3] = {madj_t.m[0][col], madj_t.m[1][col], madj_t.m[2][col]};
  double u1[3];
  MakeReflector(v1, u1);
  ReflectColumns(mk, u1);
  double v2[3];
  Cross(mk.m[0], mk.m[1], v2);
  double u2[3];
  MakeReflector(v2, u2);
  ReflectRows(mk, u2);
  double w = mk.m[0][0], x = mk.m[0][1], y = mk.m[1][0], z = mk.m[1][1];
  Mat4 q = Identity4();
  if (w * z > x * y) {
    double c = z + w, s = y - x;
    double d = std::sqrt(c * c + s * s);
    c /= d;
    s /= d;
    q.m[0][0] = c;
    q.m[0][1] = -s;
    q.m[1][0] = s;
    q.m[1][1] = c;
  } else {
    double c = z - w, s = y + x;
    double d = std::sqrt(c * c + s * s);
    c /= d;
    s /= d;
    q.m[0][0] = -c;
    q.m[0][1] = s;
    q.m[1][0] = s;
    q.m[1][1] = c;
  }
  ReflectColumns(q, u1);
  ReflectRows(q, u2);
  return q;
}

// Polar decomposition of the 3 x 3 block of a: a = q * s with q orthogonal and
// s symmetric, by the scaled Newton iteration. Returns the last determinant.
double PolarFactor(const Mat4& a, Mat4& q, Mat4& s) {
  Mat4 mk{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) mk.m[i][j] = a.m[j][i];
  double m_one = NormOne(mk);
  double m_inf = NormInf(mk);
  double det = 0.0;
  for (int iter = 0; iter < kMaxPolarIterations; ++iter) {
    Mat4 madj_t = AdjointTranspose(mk);
    det = Dot3(mk.m[0], madj_t.m[0]);
    if (det == 0.0) {
      mk = RankTwoOrthogonal(mk, madj_t);
      break;
    }
    double e_one = NormOne(madj_t);
    double e_inf = NormInf(madj_t);
    double gamma = std::sqrt(std::sqrt((e_one * e_inf) / (m_one * m_inf)) / std::fabs(det));
    double g1 = gamma * 0.5;
    double g2 = 0.5 / (gamma * det);
    Mat4 diff = mk;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        mk.m[i][j] = g1 * mk.m[i][j] + g2 * madj_t.m[i][j];
        diff.m[i][j] -= mk.m[i][j];
      }
    e_one = NormOne(diff);
    m_one = NormOne(mk);
    m_inf = NormInf(mk);
    if (e_one <= m_one * kPolarTolerance) break;
    // NaN never satisfies the test above; stop rather than spin.
    if (std::isnan(e_one) || std::isnan(m_one)) break;
  }
  q = Identity4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q.m[i][j] = mk.m[j][i];
  s = Identity4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += mk.m[i][k] * a.m[k][j];
      s.m[i][j] = sum;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < i; ++j) {
      double mean = 0.5 * (s.m[i][j] + s.m[j][i]);
      s.m[i][j] = mean;
      s.m[j][i] = mean;
    }
  return det;
}

// Unit quaternion of a rotation matrix by the trace method.
Quat QuatFromMatrix(const Mat4& q) {
  double comp[4];  // x, y, z, w
  double tr = q.m[0][0] + q.m[1][1] + q.m[2][2];
  if (tr >= 0.0) {
    double s = std::sqrt(tr + q.m[3][3]);
    comp[3] = s * 0.5;
    s = 0.5 / s;
    comp[0] = (q.m[2][1] - q.m[1][2]) * s;
    comp[1] = (q.m[0][2] - q.m[2][0]) * s;
    comp[2] = (q.m[1][0] - q.m[0][1]) * s;
  } else {
    int i = 0;
    if (q.m[1][1] > q.m[0][0]) i = 1;
    if (q.m[2][2] > q.m[i][i]) i = 2;
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    double s = std::sqrt(q.m[i][i] - (q.m[j][j] + q.m[k][k]) + q.m[3][3]);
    comp[i] = s * 0.5;
    s = 0.5 / s;
    comp[j] = (q.m[i][j] + q.m[j][i]) * s;
    comp[k] = (q.m[k][i] + q.m[i][k]) * s;
    comp[3] = (q.m[k][j] - q.m[j][k]) * s;
  }
  if (q.m[3][3] != 1.0) {
    double f = 1.0 / std::sqrt(q.m[3][3]);
    for (double& c : comp) c *= f;
  }
  return {comp[0], comp[1], comp[2], comp[3]};
}

Quat Mul(const Quat& l, const Quat& r) {
  return {l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y,
          l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
          l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x,
          l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}

Quat Conj(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

Matrix2D QuatTo2D(const Quat& q) {
  return Matrix2D(1.0 - 2.0 * (q.y * q.y + q.z * q.z), 2.0 * (q.w * q.z + q.x * q.y),
                  2.0 * (q.x * q.y - q.w * q.z), 1.0 - 2.0 * (q.x * q.x + q.z * q.z), 0.0,
                  0.0);
}

// Eigen decomposition s = u * diag(k) * u^T of a symmetric block by Jacobi
// rotations; k holds the three eigenvalues.
void SpectralDecompose(const Mat4& s, Mat4& u, double k[3]) {
  static const int kNext[3] = {1, 2, 0};
  u = Identity4();
  double diag[3] = {s.m[0][0], s.m[1][1], s.m[2][2]};
  double off[3] = {s.m[1][2], s.m[2][0], s.m[0][1]};
  for (int sweep = 0; sweep < kMaxJacobiSweeps; ++sweep) {
    double sum = std::fabs(off[0]) + std::fabs(off[1]) + std::fabs(off[2]);
    if (sum == 0.0) break;
    for (int i = 2; i >= 0; --i) {
      int p = kNext[i];
      int r = kNext[p];
      double abs_off = std::fabs(off[i]);
      if (!(abs_off > 0.0)) continue;
      double g = 100.0 * abs_off;
      double h = diag[r] - diag[p];
      double abs_h = std::fabs(h);
      double t;
      if (abs_h + g == abs_h) {
        t = off[i] / h;
      } else {
        double theta = 0.5 * h / off[i];
        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        if (theta < 0.0) t = -t;
      }
      double c = 1.0 / std::sqrt(t * t + 1.0);
      double sn = t * c;
      double tau = sn / (c + 1.0);
      double ta = t * off[i];
      off[i] = 0.0;
      diag[p] -= ta;
      diag[r] += ta;
      double old_r = off[r];
      off[r] -= sn * (off[p] + tau * off[r]);
      off[p] += sn * (old_r - tau * off[p]);
      for (int j = 2; j >= 0; --j) {
        double a = u.m[j][p];
        double b = u.m[j][r];
        u.m[j][p] = a - sn * (b + tau * a);
        u.m[j][r] = b + sn * (a - tau * b);
      }
    }
  }
  k[0] = diag[0];
  k[1] = diag[1];
  k[2] = diag[2];
}

// Rotation p that brings the stretch rotation u nearest to the identity by
// permuting (and flipping) the stretch axes; k is permuted to match.
Quat Snuggle(Quat u, double k[3]) {
  const double r = kSqrtHalf;
  int odd = -1;  // axis that differs from the other two; 3 when all are equal
  if (k[0] == k[1]) {
    odd = (k[0] == k[2]) ? 3 : 2;
  } else if (k[0] == k[2]) {
    odd = 1;
  } else if (k[1] == k[2]) {
    odd = 0;
  }
  if (odd == 3) return Conj(u);
  if (odd >= 0) {
    Quat qz{0.0, 0.0, 0.0, 1.0};
    if (odd == 0) {
      qz = {0.0, r, 0.0, r};
      std::swap(k[0], k[2]);
    } else if (odd == 1) {
      qz = {r, 0.0, 0.0, r};
      std::swap(k[1], k[2]);
    }
    if (odd != 2) u = Mul(u, qz);
    Quat q = Conj(u);
    double mag[3] = {q.z * q.z + q.w * q.w - 0.5, q.x * q.z - q.y * q.w,
                     q.y * q.z + q.x * q.w};
    bool neg[3];
    for (int i = 0; i < 3; ++i) {
      neg[i] = mag[i] < 0.0;
      if (neg[i]) mag[i] = -mag[i];
    }
    int win;
    if (mag[0] > mag[1])
      win = (mag[0] > mag[2]) ? 0 : 2;
    else
      win = (mag[1] > mag[2]) ? 1 : 2;
    Quat p;
    if (win == 0) {
      p = neg[0] ? Quat{1.0, 0.0, 0.0, 0.0} : Quat{0.0, 0.0, 0.0, 1.0};
    } else if (win == 1) {
      p = neg[1] ? Quat{0.5, 0.5, -0.5, -0.5} : Quat{0.5, 0.5, 0.5, 0.5};
      double k0 = k[0], k1 = k[1], k2 = k[2];
      k[0] = k2;
      k[1] = k0;
      k[2] = k1;
    } else {
      p = neg[2] ? Quat{-0.5, 0.5, -0.5, -0.5} : Quat{0.5, 0.5, 0.5, -0.5};
      double k0 = k[0], k1 = k[1], k2 = k[2];
      k[0] = k1;
      k[1] = k2;
      k[2] = k0;
    }
    Quat qp = Mul(q, p);
    double t = std::sqrt(mag[win] + 0.5);
    p = Mul(p, Quat{0.0, 0.0, -qp.z / t, qp.w / t});
    return Mul(qz, Conj(p));
  }

  // All three stretch factors differ.
  double qa[4] = {u.x, u.y, u.z, u.w};
  double pa[4] = {0.0, 0.0, 0.0, 0.0};
  bool neg[4];
  bool par = false;
  for (int i = 0; i < 4; ++i) {
    neg[i] = qa[i] < 0.0;
    if (neg[i]) qa[i] = -qa[i];
    par ^= neg[i];
  }
  int lo = (qa[0] > qa[1]) ? 0 : 1;
  int hi = (qa[2] > qa[3]) ? 2 : 3;
  if (qa[lo] > qa[hi]) {
    if (qa[lo ^ 1] > qa[hi]) {
      hi = lo;
      lo ^= 1;
    } else {
      std::swap(hi, lo);
    }
  } else if (qa[hi ^ 1] > qa[lo]) {
    lo = hi ^ 1;
  }
  double all = (qa[0] + qa[1] + qa[2] + qa[3]) * 0.5;
  double two = (qa[hi] + qa[lo]) * r;
  double big = qa[hi];
  auto signed_of = [&](int i, double v) { return neg[i] ? -v : v; };
  if (all > two) {
    if (all > big) {
      for (int i = 0; i < 4; ++i) pa[i] = signed_of(i, 0.5);
      double k0 = k[0], k1 = k[1], k2 = k[2];
      if (par) {
        k[0] = k1;
        k[1] = k2;
        k[2] = k0;
      } else {
        k[0] = k2;
        k[1] = k0;
        k[2] = k1;
      }
    } else {
      pa[hi] = signed_of(hi, 1.0);
    }
  } else if (two > big) {
    pa[hi] = signed_of(hi, r);
    pa[lo] = signed_of(lo, r);
    if (lo > hi) std::swap(lo, hi);
    if (hi == 3) {
      static const int kAxisForLo[3] = {1, 2, 0};
      hi = kAxisForLo[lo];
      lo = 3 - hi - lo;
    }
    std::swap(k[hi], k[lo]);
  } else {
    pa[hi] = signed_of(hi, 1.0);
  }
  return {-pa[0], -pa[1], -pa[2], pa[3]};
}

bool Near(double a, double b) { return std::fabs(a - b) < kVerifyTolerance; }

}  // namespace

bool DecomposeSimple(const Matrix2D& m, Matrix2D& scale, Matrix2D& shear,
                     Matrix2D& rotation, Matrix2D& translation) {
  translation = Matrix2D(1, 0, 0, 1, m.m_h, m.m_v);
  scale = Matrix2D();
  shear = Matrix2D();
  rotation = Matrix2D();
  double sx = std::sqrt(m.m_a * m.m_a + m.m_b * m.m_b);
  if (sx == 0.0) return false;
  double k = (m.m_a * m.m_c + m.m_b * m.m_d) / (sx * sx);
  double sy = (m.m_a * m.m_d - m.m_c * m.m_b) / sx;
  scale = Matrix2D(sx, 0, 0, sy, 0, 0);
  shear = Matrix2D(1, 0, k * sy / sx, 1, 0, 0);
  rotation = Matrix2D(m.m_a / sx, m.m_b / sx, -m.m_b / sx, m.m_a / sx, 0, 0);
  return true;
}

bool PolarDecompose(const Matrix2D& m, Matrix2D& stretch, Matrix2D& scale,
                    Matrix2D& rotation, Matrix2D& translation) {
  Mat4 a = Identity4();
  a.m[0][0] = m.m_a;
  a.m[0][1] = m.m_c;
  a.m[0][3] = m.m_h;
  a.m[1][0] = m.m_b;
  a.m[1][1] = m.m_d;
  a.m[1][3] = m.m_v;

  Mat4 q, s;
  double det = PolarFactor(a, q, s);
  double f = 1.0;
  if (det < 0.0) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) q.m[i][j] = -q.m[i][j];
    f = -1.0;
  }
  Quat rot = QuatFromMatrix(q);
  Mat4 u;
  double k[3];
  SpectralDecompose(s, u, k);
  Quat uq = QuatFromMatrix(u);
  Quat p = Snuggle(uq, k);
  uq = Mul(uq, p);

  translation = Matrix2D(1, 0, 0, 1, m.m_h, m.m_v);
  Matrix2D u2 = QuatTo2D(uq);
  rotation = QuatTo2D(rot) * u2;
  stretch = Matrix2D(u2.m_a, u2.m_c, u2.m_b, u2.m_d, 0, 0);
  // The stretch factors carry a homogeneous weight of 1, so no division.
  scale = Matrix2D(f * k[0], 0, 0, f * k[1], 0, 0);
  if (std::fabs(scale.m_a) < kVerifyTolerance || std::fabs(scale.m_d) < kVerifyTolerance)
    return false;
  Matrix2D back = translation * rotation * scale * stretch;
  return Near(back.m_a, m.m_a) && Near(back.m_b, m.m_b) && Near(back.m_c, m.m_c) &&
         Near(back.m_d, m.m_d) && Near(back.m_h, m.m_h) && Near(back.m_v, m.m_v);
}

bool Decompose(const Matrix2D& m, Matrix2D& scale, Matrix2D& stretch,
               Matrix2D& rotation, Matrix2D& translation) {
  bool result = PolarDecompose(m, stretch, scale, rotation, translation);
  if (rotation.m_b == 0.0 && rotation.m_c == 0.0) {
    if (rotation.m_a == -1.0) {
      rotation.m_a = 1.0;
      scale.m_a = -scale.m_a;
      scale.m_b = -scale.m_b;
    }
    if (rotation.m_d == -1.0) {
      rotation.m_d = 1.0;
      scale.m_c = -scale.m_c;
      scale.m_d = -scale.m_d;
    }
  }
  double sx = scale.m_a;
  double sy = scale.m_d;
  if (sx == 0.0 && sy == 0.0) return false;
  stretch.m_b = stretch.m_b * sy / sx;
  stretch.m_c = stretch.m_c * sx / sy;
  if (stretch.m_b == 0.0 && stretch.m_c == 0.0) {
    if (stretch.m_a == -1.0) {
      stretch.m_a = 1.0;
      scale.m_a = -scale.m_a;
      scale.m_c = -scale.m_c;
    }
    if (stretch.m_d == -1.0) {
      stretch.m_d = 1.0;
      scale.m_b = -scale.m_b;
      scale.m_d = -scale.m_d;
    }
  }
  double* terms[4] = {&rotation.m_a, &rotation.m_b, &rotation.m_c, &rotation.m_d};
  for (double* t : terms)
    if (std::fabs(*t) <= kSnapTolerance) *t = 0.0;
  return result;
}

}  // namespace Common
}  // namespace zel
