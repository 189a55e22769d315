#pragma once

// The object identifiers that a signature is read by, as the content octets
// of their DER, so that telling them apart costs a comparison of bytes.
namespace host::trust::oid {

inline constexpr unsigned char kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};  // 1.2.840.113549.1.7.2
inline constexpr unsigned char kCountersignature[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                      0x0D, 0x01, 0x09, 0x06};  // 1.2.840.113549.1.9.6
inline constexpr unsigned char kSpcIndirectData[] = {0x2B, 0x06, 0x01, 0x04, 0x01,
                                                     0x82, 0x37, 0x02, 0x01, 0x04};  // 1.3.6.1.4.1.311.2.1.4
inline constexpr unsigned char kRfc3161TimeStamp[] = {0x2B, 0x06, 0x01, 0x04, 0x01,
                                                      0x82, 0x37, 0x03, 0x03, 0x01};  // 1.3.6.1.4.1.311.3.3.1

}  // namespace host::trust::oid
