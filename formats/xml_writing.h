// The record's 8-bit texts as XML: escaped UTF-8 for element content and
// attribute values, for the GPX and KML writers.
//
// XML 1.0 cannot carry the control bytes 0x01-0x08, 0x0B, 0x0C and 0x0E-0x1F at
// all, not even as character references. Such a byte is written as U+FFFD, so
// that other programs read a well-formed document, and the writer adds the
// exact text in an element of our own namespace (poiconv:name-escaped for the
// name, and so on), escaped this way: '%' becomes "%25" and each byte XML
// cannot carry becomes '%' and two upper-case hex digits ("%1B"); every other
// byte stays as it is. Our reader restores the text from that element.
#pragma once

#include <string>
#include <string_view>

// Appends the Windows-1252 bytes as UTF-8 element content: & < > " as entity
// references, CR as "&#13;" (a parser reads a raw CR as LF), and a byte XML
// cannot carry as U+FFFD.
void AppendXmlText(std::string& out, std::string_view bytes);

// The same for an attribute value in double or single quotes: ' as "&apos;"
// too, and tab, LF and CR as character references (a parser reads them raw as blanks).
void AppendXmlAttribute(std::string& out, std::string_view bytes);

// Whether the bytes hold one that XML cannot carry, so that the text needs its escaped copy.
bool HoldsBytesXmlCannotCarry(std::string_view bytes);

// Appends the escaped copy of the bytes described above, still 8-bit: it is
// written with AppendXmlText like any text.
void AppendPercentEscaped(std::string& out, std::string_view bytes);

// The bytes of an escaped copy: "%HH" back to its byte; anything else, "%00"
// and a '%' without two hex digits after it included, stays as it is.
std::string PercentUnescaped(std::string_view text);
