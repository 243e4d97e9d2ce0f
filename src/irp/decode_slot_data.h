// SPDX-License-Identifier: MIT
// Written by scripts/decode-slots from data/IRP-PROTOCOLS.tsv,
// data/IRP-DATABASE.tsv and data/decode-free-gaps.tsv, as the decoder makes
// the whole table; do not edit. Built with other data files, the program
// makes every row at once instead; a test fails when the decoder makes
// the table otherwise.
#pragma once

#include <cstddef>

#include "irp/decode.h"

inline constexpr char kIrpSlotsProtocolsSha256[] =
    "fa2429419098b418fd7f9714f5647908df045e643f1551d5e19abdd3a9536ad5";
inline constexpr char kIrpSlotsDatabaseSha256[] =
    "d3d82fe1818992313f5da1d2f975abbba63b3d00b7184d2e223bd600f9b1afc6";
inline constexpr char kIrpSlotsFreeGapsSha256[] =
    "5ad255499b02b6cace2baf00a64e508a85832bdbe2c6025255c8df9a0d3029f9";
inline constexpr std::size_t kIrpDecodeSlotCount = 224;
// form, tells, starts, first buckets, last buckets
// clang-format off
inline constexpr irp_decode_internal::IrpDecodeSlot kIrpDecodeSlots[] = {
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // NEC1
    {-1, true, {false, true}, {0, 207}, {0, 212}},  // NEC2
    {-1, false, {true, true}, {190, 190}, {197, 197}},  // NECx1
    {-1, false, {false, true}, {0, 190}, {0, 197}},  // NECx2
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // NEC1-f16
    {-1, true, {false, true}, {0, 207}, {0, 212}},  // NEC2-f16
    {-1, false, {true, false}, {190, 0}, {197, 0}},  // NECx-f16
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // NEC1-rnc
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // NEC1-Yamaha
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // Apple
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // Tivo
    {-1, true, {false, true}, {0, 207}, {0, 212}},  // Pioneer
    {-1, false, {true, true}, {206, 206}, {212, 212}},  // Aiwa
    {-1, false, {false, true}, {0, 149}, {0, 176}},  // RC5
    {-1, false, {false, true}, {0, 149}, {0, 176}},  // RC5-7F
    {-1, false, {false, true}, {0, 149}, {0, 176}},  // RC5x
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // RC6
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // RC6-6-20
    {-1, true, {false, true}, {0, 178}, {0, 185}},  // Replay
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // MCE
    {-1, false, {true, false}, {175, 0}, {183, 0}},  // Sony8
    {-1, false, {false, true}, {0, 175}, {0, 183}},  // Sony12
    {-1, false, {false, true}, {0, 175}, {0, 183}},  // Sony15
    {-1, false, {false, true}, {0, 175}, {0, 183}},  // Sony20
    {-1, false, {true, true}, {205, 133}, {211, 152}},  // JVC
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // JVC-48
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Panasonic
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Panasonic2
    {-1, false, {false, true}, {0, 183}, {0, 190}},  // Panasonic_Old
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Kaseikyo
    {-1, true, {true, true}, {103, 103}, {140, 140}},  // Denon
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Denon-K
    {-1, true, {true, true}, {103, 103}, {140, 140}},  // Sharp
    {-1, false, {false, true}, {0, 110}, {0, 142}},  // Mitsubishi
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Mitsubishi-K
    {-1, true, {false, true}, {0, 204}, {0, 210}},  // Proton
    {-1, true, {true, true}, {197, 181}, {203, 188}},  // DirecTV_P3
    {-1, false, {true, true}, {206, 206}, {212, 212}},  // G.I.Cable
    {-1, false, {false, true}, {0, 186}, {0, 192}},  // RCA
    {-1, false, {false, true}, {0, 186}, {0, 192}},  // RCA-38
    {-1, false, {true, true}, {224, 186}, {229, 192}},  // RCA(Old)
    {-1, false, {true, true}, {224, 186}, {229, 192}},  // RCA-38(Old)
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Fujitsu
    {-1, false, {false, true}, {0, 133}, {0, 151}},  // Zenith
    {-1, false, {false, true}, {0, 108}, {0, 141}},  // Akai
    {-1, false, {false, true}, {0, 125}, {0, 147}},  // Nokia32
    {-1, false, {false, true}, {0, 125}, {0, 147}},  // Nokia
    {-1, false, {false, true}, {0, 142}, {0, 157}},  // Velleman
    {-1, false, {true, true}, {84, 84}, {137, 137}},  // XMP
    {-1, false, {true, true}, {84, 84}, {137, 137}},  // XMP-1
    {-1, false, {true, true}, {84, 84}, {137, 137}},  // XMP-2
    {-1, false, {false, true}, {0, 184}, {0, 191}},  // Emerson
    {-1, true, {false, true}, {0, 125}, {0, 169}},  // F12
    {-1, true, {true, true}, {132, 132}, {151, 151}},  // Blaupunkt
    {-1, false, {false, true}, {0, 131}, {0, 151}},  // Thomson
    {-1, false, {true, true}, {124, 124}, {147, 147}},  // Dish_Network
    {-1, false, {false, true}, {0, 0}, {0, 133}},  // RECS80
    {-1, false, {false, true}, {0, 190}, {0, 197}},  // Samsung20
    {-1, false, {true, true}, {190, 190}, {197, 197}},  // Samsung36
    {-1, false, {true, true}, {206, 206}, {211, 211}},  // Kathrein
    {-1, false, {false, true}, {0, 181}, {0, 188}},  // Konka
    {-1, false, {false, true}, {0, 183}, {0, 190}},  // ScAtl-6
    {-1, false, {false, true}, {0, 146}, {0, 160}},  // Grundig16
    {-1, true, {true, true}, {184, 184}, {191, 191}},  // Teac-K
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // NEC
    {-1, false, {true, true}, {133, 133}, {152, 152}},  // JVC{2}
    {-1, true, {false, true}, {0, 103}, {0, 140}},  // Sharp{1}
    {-1, true, {false, true}, {0, 103}, {0, 140}},  // Denon{1}
    {-1, true, {false, true}, {0, 103}, {0, 140}},  // Denon{2}
    {-1, false, {true, true}, {207, 207}, {212, 212}},  // Dgtec
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // 48-NEC1
    {-1, false, {false, true}, {0, 207}, {0, 212}},  // 48-NEC2
    {-1, false, {false, true}, {0, 149}, {0, 176}},  // StreamZap
    {-1, false, {false, true}, {0, 150}, {0, 169}},  // Sejin-1-56
    {-1, false, {false, true}, {0, 150}, {0, 169}},  // Sejin-1-38
    {-1, false, {true, true}, {99, 99}, {139, 139}},  // CanalSat
    {-1, false, {false, true}, {0, 125}, {0, 147}},  // Nokia12
    {-1, true, {true, true}, {131, 131}, {151, 151}},  // NRC16
    {-1, true, {true, true}, {131, 131}, {151, 151}},  // NRC17
    {-1, false, {false, true}, {0, 139}, {0, 155}},  // PaceMSS
    {-1, false, {false, true}, {0, 187}, {0, 194}},  // Logitech
    {-1, false, {false, true}, {0, 182}, {0, 189}},  // SharpDVD
    {-1, false, {false, true}, {0, 177}, {0, 185}},  // Zaptor-56
    {-1, false, {true, true}, {133, 133}, {152, 152}},  // Dishplayer
    {-1, false, {false, true}, {0, 193}, {0, 199}},  // G.I.4DTV
    {-1, false, {false, true}, {0, 133}, {0, 151}},  // GXB
    {-1, false, {false, true}, {0, 124}, {0, 147}},  // Lumagen
    {-1, false, {false, true}, {0, 152}, {0, 164}},  // Bose
    {-1, false, {false, true}, {0, 146}, {0, 160}},  // Grundig16-30
    {-1, true, {false, true}, {0, 103}, {0, 140}},  // Sharp{2}
    {-1, false, {false, true}, {0, 131}, {0, 151}},  // Thomson7
    {-1, false, {true, false}, {207, 0}, {212, 0}},  // 48-NEC
    {-1, false, {false, true}, {0, 149}, {0, 162}},  // AdNotam
    {-1, false, {false, true}, {0, 206}, {0, 212}},  // Aiwa2
    {-1, false, {true, true}, {206, 206}, {211, 211}},  // Akord
    {-1, false, {true, true}, {191, 207}, {197, 212}},  // Amazon_Fan
    {-1, false, {true, true}, {170, 170}, {177, 177}},  // Amino
    {-1, false, {true, true}, {170, 170}, {177, 177}},  // Amino-56
    {-1, true, {false, true}, {0, 204}, {0, 210}},  // Anthem
    {-1, true, {false, true}, {0, 204}, {0, 210}},  // Anthem_relaxed
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Archer
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // arctech
    {-1, false, {false, true}, {0, 122}, {0, 146}},  // arctech-38
    {-1, true, {false, true}, {0, 204}, {0, 210}},  // Audiovox
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // B&O
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // B&O repeat
    {-1, false, {true, true}, {190, 190}, {197, 197}},  // Balboa
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Barco
    {-1, false, {false, true}, {0, 112}, {0, 177}},  // Bryston
    {-1, false, {true, true}, {113, 113}, {143, 143}},  // CanalSatLD
    {-1, false, {true, false}, {137, 0}, {147, 0}},  // Canon
    {-1, false, {true, true}, {185, 185}, {192, 192}},  // Digivision
    {-1, false, {true, true}, {197, 137}, {203, 168}},  // DirecTV_3FG
    {-1, true, {true, true}, {197, 181}, {203, 188}},  // DirecTV_P0
    {-1, true, {true, true}, {197, 181}, {203, 188}},  // DirecTV_P1
    {-1, true, {true, true}, {197, 181}, {203, 188}},  // DirecTV_P2
    {-1, true, {true, true}, {197, 181}, {203, 188}},  // DirecTV_P4
    {-1, true, {true, true}, {197, 181}, {203, 188}},  // DirecTV_P5
    {-1, false, {true, true}, {174, 174}, {182, 182}},  // Dyson
    {-1, false, {true, true}, {174, 174}, {182, 182}},  // Dyson2
    {-1, false, {false, true}, {0, 174}, {0, 182}},  // Dyson_relaxed
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Elan
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Elunevision
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // entone
    {-1, true, {false, true}, {0, 174}, {0, 182}},  // Epson
    {-1, false, {false, true}, {0, 181}, {0, 188}},  // Eufy
    {-1, false, {true, false}, {125, 0}, {169, 0}},  // F12-0
    {-1, false, {false, true}, {0, 125}, {0, 169}},  // F12-1
    {-1, true, {false, true}, {0, 125}, {0, 169}},  // F12_relaxed
    {-1, true, {false, true}, {0, 125}, {0, 169}},  // F12x
    {-1, false, {false, true}, {0, 125}, {0, 169}},  // F32
    {-1, false, {false, true}, {0, 183}, {0, 190}},  // Fujitsu-128
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // Fujitsu-56
    {-1, false, {false, true}, {0, 183}, {0, 190}},  // Fujitsu_Aircon
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Fujitsu_Aircon_old
    {-1, false, {false, true}, {0, 193}, {0, 199}},  // G.I.4DTV_relaxed
    {-1, false, {false, true}, {0, 193}, {0, 199}},  // GI RG
    {-1, false, {true, true}, {185, 185}, {192, 192}},  // GuangZhou
    {-1, false, {true, false}, {0, 0}, {255, 0}},  // GwtS
    {-1, false, {true, true}, {113, 113}, {130, 130}},  // Humax 4Phase
    {-1, false, {false, true}, {0, 181}, {0, 188}},  // InterVideo RC-201
    {-1, false, {false, true}, {0, 206}, {0, 212}},  // IODATAn
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Jerrold
    {-1, true, {false, true}, {0, 184}, {0, 191}},  // JVC-56
    {-1, false, {true, true}, {205, 133}, {211, 152}},  // JVC_squashed
    {-1, false, {false, true}, {0, 186}, {0, 189}},  // Kaseikyo56
    {-1, false, {true, false}, {207, 0}, {213, 0}},  // Keeprite
    {-1, false, {false, true}, {0, 0}, {0, 255}},  // Lutron
    {-1, false, {false, true}, {0, 133}, {0, 152}},  // Matsui
    {-1, false, {false, true}, {0, 178}, {0, 188}},  // MCIR-2-kbd
    {-1, false, {false, true}, {0, 178}, {0, 188}},  // MCIR-2-mouse
    {-1, false, {false, true}, {0, 148}, {0, 161}},  // Metz19
    {-1, true, {true, false}, {207, 0}, {212, 0}},  // NEC-f16
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // NEC-Shirriff
    {-1, true, {true, false}, {207, 0}, {212, 0}},  // NEC-Shirriff-32
    {-1, true, {true, false}, {207, 0}, {212, 0}},  // NEC-Yamaha
    {-1, false, {true, false}, {190, 0}, {197, 0}},  // NECx
    {-1, false, {true, true}, {190, 190}, {197, 197}},  // NECx1-f16
    {-1, false, {false, true}, {0, 190}, {0, 197}},  // NECx2-f16
    {-1, false, {true, true}, {190, 113}, {197, 143}},  // NECx3
    {-1, false, {false, true}, {0, 135}, {0, 142}},  // Nokia32_endframe
    {-1, false, {false, true}, {0, 110}, {0, 142}},  // Nova Pace
    {-1, true, {true, true}, {131, 131}, {151, 151}},  // NRC16-32
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // Ortek_NEClike
    {-1, false, {true, true}, {169, 169}, {178, 178}},  // OrtekMCE
    {-1, false, {false, true}, {0, 169}, {0, 178}},  // OrtekMCE_relaxed
    {-1, false, {true, false}, {166, 0}, {175, 0}},  // PCTV
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // pid-0001
    {-1, false, {false, true}, {0, 145}, {0, 167}},  // pid-0003
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // pid-0004
    {-1, false, {false, true}, {0, 181}, {0, 188}},  // pid-0083
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // Pioneer-2Part
    {-1, true, {false, true}, {0, 204}, {0, 210}},  // Proton-40
    {-1, false, {false, true}, {0, 149}, {0, 176}},  // RC5-7F-57
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // RC6-M-16
    {-1, true, {false, true}, {0, 178}, {0, 185}},  // RC6-M-24
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // RC6-M-28
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // RC6-M-32
    {-1, false, {false, true}, {0, 178}, {0, 185}},  // RC6-M-56
    {-1, false, {false, true}, {0, 0}, {0, 133}},  // RECS80-0045
    {-1, false, {false, true}, {0, 57}, {0, 135}},  // RECS80-0068
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // RECS80-0090
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // Revox
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // Roku
    {-1, true, {true, true}, {207, 207}, {212, 212}},  // Roku-8bit
    {-1, false, {false, true}, {0, 137}, {0, 171}},  // Rs200
    {-1, false, {false, true}, {0, 123}, {0, 160}},  // RTI_Relay
    {-1, false, {false, false}, {0, 0}, {0, 0}},  // RTI_Relay_alt
    {-1, false, {false, true}, {0, 183}, {0, 190}},  // Sampo
    {-1, false, {false, true}, {0, 190}, {0, 197}},  // Samsung-SMT-G
    {-1, false, {true, true}, {103, 103}, {140, 140}},  // Sharp_Old
    {-1, false, {false, true}, {0, 103}, {0, 140}},  // Sharp_Old{1}
    {-1, false, {false, true}, {0, 103}, {0, 140}},  // Sharp_Old{2}
    {-1, false, {true, false}, {175, 0}, {183, 0}},  // SIM2
    {-1, false, {true, false}, {168, 0}, {177, 0}},  // Solidtek16
    {-1, false, {false, true}, {0, 171}, {0, 179}},  // Somfy
    {-1, false, {true, false}, {175, 0}, {183, 0}},  // SonyDSP
    {-1, false, {true, false}, {175, 0}, {183, 0}},  // SonyDSP_relaxed
    {-1, false, {false, true}, {0, 149}, {0, 176}},  // StreamZap-57
    {-1, false, {false, true}, {0, 207}, {0, 212}},  // Sunfire
    {-1, false, {true, false}, {182, 0}, {189, 0}},  // TCL_AC
    {-1, false, {false, true}, {0, 112}, {0, 143}},  // TDC-38
    {-1, false, {false, true}, {0, 86}, {0, 137}},  // TDC-56
    {-1, false, {true, true}, {106, 106}, {133, 133}},  // Velodyne
    {-1, false, {false, true}, {0, 116}, {0, 144}},  // Viewstar
    {-1, false, {true, false}, {144, 0}, {158, 0}},  // Whynter
    {-1, false, {false, true}, {0, 187}, {0, 194}},  // X10-command
    {-1, false, {false, true}, {0, 187}, {0, 194}},  // X10-device
    {-1, false, {false, true}, {0, 187}, {0, 194}},  // X10-house
    {-1, false, {true, true}, {156, 187}, {194, 194}},  // X10.n
    {-1, false, {false, true}, {0, 152}, {0, 164}},  // Xiaomi
    {-1, true, {true, true}, {106, 106}, {133, 133}},  // XMPff
    {-1, true, {true, true}, {106, 106}, {133, 133}},  // XMPff-1
    {-1, true, {true, true}, {106, 106}, {133, 133}},  // XMPff-2
    {-1, false, {false, true}, {0, 177}, {0, 185}},  // Zaptor-36
    {-1, false, {false, true}, {0, 133}, {0, 151}},  // Zenith5
    {-1, false, {false, true}, {0, 133}, {0, 151}},  // Zenith6
    {-1, false, {false, true}, {0, 133}, {0, 151}},  // Zenith7
    {-1, false, {false, true}, {0, 133}, {0, 151}},  // Zenith8
    {0, false, {true, true}, {205, 133}, {211, 152}},  // JVC
    {1, false, {false, true}, {0, 133}, {0, 152}},  // JVC{2}
    {2, true, {true, false}, {207, 0}, {212, 0}},  // NEC
    {3, true, {false, true}, {0, 207}, {0, 212}},  // Pioneer
    {4, false, {false, true}, {0, 190}, {0, 197}},  // Samsung36
};
// clang-format on
