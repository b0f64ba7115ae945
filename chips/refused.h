// The chips this circuit must never drive: the enhanced mid-range parts
// (12F1xxx, 16F1xxx and their LF parts). Their MCLR/Vpp takes at most 9.0 V
// for program/verify entry (the 16F1826/1827's programming document,
// DS41390C, Table 8-1; not confirmed for the others, whose documents were
// not read; the PICkit 2's device file and OpenProg give the
// 16F1826/1827/1847 8.5 V), while this circuit puts
// 12 to 14 V on pin 4 before it can read anything. The 18-pin ones
// (16F1826/1827/1847) fit the socket pin for pin, and their device ID is at
// 0x8006, out of reach of the ID check: only the name given to -d can keep
// the voltage off them.
#pragma once

#include <cstddef>
#include <string>

// Every such part gputils knows, as -d names it: each processor whose
// header puts its first configuration word at 0x8007 (a test holds the list
// to gputils' headers).
inline constexpr const char* REFUSED[] = {
    "12F1501", "12F1571", "12F1572", "12F1612", "12F1822", "12F1840", "12LF1501", "12LF1552", "12LF1571",
    "12LF1572", "12LF1612", "12LF1822", "12LF1840", "12LF1840T39A", "12LF1840T48A", "16F1454", "16F1455",
    "16F1458", "16F1459", "16F1503", "16F1507", "16F1508", "16F1509", "16F1512", "16F1513", "16F1516",
    "16F1517", "16F1518", "16F1519", "16F1526", "16F1527", "16F1613", "16F1614", "16F1615", "16F1618",
    "16F1619", "16F1703", "16F1704", "16F1705", "16F1707", "16F1708", "16F1709", "16F1713", "16F1716",
    "16F1717", "16F1718", "16F1719", "16F1782", "16F1783", "16F1784", "16F1786", "16F1787", "16F1788",
    "16F1789", "16F1823", "16F1824", "16F1825", "16F1826", "16F1827", "16F1828", "16F1829", "16F1829LIN",
    "16F1847", "16F1933", "16F1934", "16F1936", "16F1937", "16F1938", "16F1939", "16F1946", "16F1947",
    "16LF1454", "16LF1455", "16LF1458", "16LF1459", "16LF1503", "16LF1507", "16LF1508", "16LF1509", "16LF1512",
    "16LF1513", "16LF1516", "16LF1517", "16LF1518", "16LF1519", "16LF1526", "16LF1527", "16LF1554", "16LF1559",
    "16LF1613", "16LF1614", "16LF1615", "16LF1618", "16LF1619", "16LF1703", "16LF1704", "16LF1705", "16LF1707",
    "16LF1708", "16LF1709", "16LF1713", "16LF1716", "16LF1717", "16LF1718", "16LF1719", "16LF1782", "16LF1783",
    "16LF1784", "16LF1786", "16LF1787", "16LF1788", "16LF1789", "16LF1823", "16LF1824", "16LF1824T39A",
    "16LF1825", "16LF1826", "16LF1827", "16LF1828", "16LF1829", "16LF18313", "16LF18323", "16LF1847",
    "16LF1902", "16LF1903", "16LF1904", "16LF1906", "16LF1907", "16LF1933", "16LF1934", "16LF1936", "16LF1937",
    "16LF1938", "16LF1939", "16LF1946", "16LF1947"
};
inline constexpr size_t REFUSEDCOUNT = sizeof REFUSED / sizeof REFUSED[0];

// The refused part named "16F1826", "PIC16F1826" or "p16f1826", in either
// case, as REFUSED spells it; null for any other name.
const char* refusedchip(const char* text);
// Why velko will not drive it, one line (CP437).
std::string refusal(const char* name);
