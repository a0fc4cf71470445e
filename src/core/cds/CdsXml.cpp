#include "core/cds/CdsXml.h"

#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/cds/AnsiText.h"

namespace vantrel::cds {
namespace {

void CharRef(std::string& out, uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "&#%03u;", unsigned(cp));
  out += buf;
}

int64_t Load(const std::string& b, bool isSigned) {
  uint64_t v = 0;
  for (size_t i = 0; i < b.size() && i < 8; ++i) v |= uint64_t((unsigned char)b[i]) << (8 * i);
  if (isSigned && b.size() < 8 && !b.empty() && ((v >> (8 * b.size() - 1)) & 1)) v |= ~uint64_t(0) << (8 * b.size());
  return int64_t(v);
}

double LoadDouble(const std::string& b) {
  uint64_t v = uint64_t(Load(b, false));
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Date from a day number where 0001-01-01 is day 1 (proleptic Gregorian).
void CivilFromDays(int64_t day, int& y, int& m, int& d) {
  int64_t z = day - 1 - 719162 + 719468;  // days since 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

std::string DateText(int64_t day) {
  int y, m, d;
  CivilFromDays(day, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

std::string TimeText(int64_t ms) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%03d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                int(ms % 1000));
  return buf;
}

// A float as the ClientDataSet writes it: up to 15 significant digits, no exponent for ordinary
// magnitudes.
std::string FloatText(double v) {
  if (!std::isfinite(v)) throw EDBClient("Invalid floating-point value in datapacket");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  size_t e = s.find('E');
  if (e != std::string::npos) {  // 1.5E+20 -> 1.5E20, 1E-05 -> 1E-5
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    std::string sign = (ex[0] == '-') ? "-" : "";
    ex = ex.substr(ex[0] == '+' || ex[0] == '-' ? 1 : 0);
    ex.erase(0, std::min(ex.find_first_not_of('0'), ex.size() - 1));
    s = mant + "E" + sign + ex;
  }
  return s;
}

const char* FieldTypeName(const TCdsFieldDesc& f) {
  switch (f.BaseType()) {
    case dsfldINT: return f.Size == 1 ? "i1" : f.Size == 2 ? "i2" : f.Size == 8 ? "i8" : "i4";
    case dsfldUINT: return f.Size == 1 ? "ui1" : f.Size == 2 ? "ui2" : f.Size == 8 ? "ui8" : "ui4";
    case dsfldBOOL: return "boolean";
    case dsfldFLOAT: return f.Size == 4 ? "r4" : "r8";
    case dsfldBCD: return "fixed";
    case dsfldDATE: return "date";
    case dsfldTIME: return "time";
    case dsfldTIMESTAMP: return "dateTime";
    case dsfldZSTRING: return "string";
    case dsfldUNICODE: return "string.uni";
    case dsfldBYTES: return "bin.hex";
    default: return "nested";
  }
}

std::string ValueText(const TCdsFieldDesc& f, const std::string& b) {
  switch (f.BaseType()) {
    case dsfldINT:
    case dsfldUINT:
      if (f.IsVarying() || b.empty() || b.size() > 8) break;
      return f.BaseType() == dsfldUINT ? std::to_string(uint64_t(Load(b, false))) : std::to_string(Load(b, true));
    case dsfldBOOL: return b.find_first_not_of('\0') != std::string::npos ? "TRUE" : "FALSE";
    case dsfldFLOAT:
      if (b.size() != 8) break;
      return FloatText(LoadDouble(b));
    case dsfldDATE:
      if (b.size() != 4) break;
      return DateText(Load(b, true));
    case dsfldTIME:
      if (b.size() != 4) break;
      return TimeText(Load(b, true));
    case dsfldTIMESTAMP: {
      if (b.size() != 8) break;
      double ms = LoadDouble(b);
      if (!std::isfinite(ms) || std::fabs(ms) > 1e15) break;
      int64_t total = int64_t(std::llround(ms));
      int64_t day = total / 86400000, rest = total % 86400000;
      return rest == 0 ? DateText(day) : DateText(day) + "T" + TimeText(rest);
    }
    case dsfldZSTRING: {
      std::string s = b;
      while (!s.empty() && s.back() == '\0') s.pop_back();
      return XmlEscapeAnsi(s);
    }
    default: break;
  }
  throw EDBClient("Field " + f.Name + " has no XML form");
}

bool IsXmlName(const std::string& n) {
  if (n.empty() || !(std::isalpha((unsigned char)n[0]) || n[0] == '_')) return false;
  for (unsigned char c : n)
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

}  // namespace

std::string XmlEscapeAnsi(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (c < 0x20 || c >= 0x80) CharRef(out, AnsiCharToCodePoint(c));
        else out.push_back(char(c));
    }
  }
  return out;
}

std::string PacketToXml(const TCdsPacket& pk) {
  std::string x = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  std::vector<std::string> attrNames;
  for (const auto& f : pk.Fields) {
    x += "<FIELD ";
    std::string attr = f.Name;
    if (!IsXmlName(f.Name)) {
      x += "fieldname=\"" + XmlEscapeAnsi(f.Name) + "\" ";
      for (auto& c : attr)
        if (!(std::isalnum((unsigned char)c) || c == '_')) c = '_';
      if (attr.empty() || std::isdigit((unsigned char)attr[0])) attr = "_" + attr;
    }
    attrNames.push_back(attr);
    x += "attrname=\"" + XmlEscapeAnsi(attr) + "\" fieldtype=\"" + FieldTypeName(f) + "\"";
    if (f.Attrs & faHidden) x += " hidden=\"true\"";
    if (f.Attrs & faReadonly) x += " readonly=\"true\"";
    if (f.Attrs & faRequired) x += " required=\"true\"";
    if (f.Attrs & faLink) x += " linkfield=\"true\"";
    for (const auto& p : f.Props) x += " " + p.Name + "=\"" + XmlEscapeAnsi(p.AsText()) + "\"";
    x += "/>";
  }
  x += "</FIELDS><PARAMS";
  for (const auto& p : pk.Props) x += " " + p.Name + "=\"" + XmlEscapeAnsi(p.AsText()) + "\"";
  x += "/></METADATA><ROWDATA>";
  for (const auto& rec : pk.Records) {
    x += "<ROW";
    if (rec.Status != 0) x += " RowState=\"" + std::to_string(rec.Status) + "\"";
    for (size_t i = 0; i < pk.Fields.size() && i < rec.Values.size(); ++i) {
      if (rec.Values[i].Blank != kBlankValue) continue;
      x += " " + attrNames[i] + "=\"" + ValueText(pk.Fields[i], rec.Values[i].Bytes) + "\"";
    }
    x += "/>";
  }
  x += "</ROWDATA></DATAPACKET>";
  return x;
}

}  // namespace vantrel::cds
