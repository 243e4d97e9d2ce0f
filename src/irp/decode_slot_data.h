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
// form, tells, starts, first buckets, last buckets, carrier bounds (Hz)
// clang-format off
inline constexpr irp_decode_internal::IrpDecodeSlot kIrpDecodeSlots[] = {
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC1
    {-1, true, {false, true}, {0, 207}, {0, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC2
    {-1, false, {true, true}, {190, 190}, {197, 197}, 0x1.14p+15, 0x1.44p+15},  // NECx1
    {-1, false, {false, true}, {0, 190}, {0, 197}, 0x1.14p+15, 0x1.44p+15},  // NECx2
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC1-f16
    {-1, true, {false, true}, {0, 207}, {0, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC2-f16
    {-1, false, {true, false}, {190, 0}, {197, 0}, 0x1.14p+15, 0x1.44p+15},  // NECx-f16
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC1-rnc
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC1-Yamaha
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // Apple
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // Tivo
    {-1, true, {false, true}, {0, 207}, {0, 212}, 0x1.1f8p+15, 0x1.518p+15},  // Pioneer
    {-1, false, {true, true}, {206, 206}, {212, 212}, 0x1.120251eb851ecp+15, 0x1.41a9ae147ae15p+15},  // Aiwa
    {-1, false, {false, true}, {0, 149}, {0, 176}, 0x1.02cp+15, 0x1.2fcp+15},  // RC5
    {-1, false, {false, true}, {0, 149}, {0, 176}, 0x1.02cp+15, 0x1.2fcp+15},  // RC5-7F
    {-1, false, {false, true}, {0, 149}, {0, 176}, 0x1.02cp+15, 0x1.2fcp+15},  // RC5x
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6-6-20
    {-1, true, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // Replay
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // MCE
    {-1, false, {true, false}, {175, 0}, {183, 0}, 0x1.1f8p+15, 0x1.518p+15},  // Sony8
    {-1, false, {false, true}, {0, 175}, {0, 183}, 0x1.1f8p+15, 0x1.518p+15},  // Sony12
    {-1, false, {false, true}, {0, 175}, {0, 183}, 0x1.1f8p+15, 0x1.518p+15},  // Sony15
    {-1, false, {false, true}, {0, 175}, {0, 183}, 0x1.1f8p+15, 0x1.518p+15},  // Sony20
    {-1, false, {true, true}, {205, 133}, {211, 152}, 0x1.112p+15, 0x1.40ap+15},  // JVC
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // JVC-48
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Panasonic
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Panasonic2
    {-1, false, {false, true}, {0, 183}, {0, 190}, 0x1.9ep+15, 0x1.e600000000001p+15},  // Panasonic_Old
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Kaseikyo
    {-1, true, {true, true}, {103, 103}, {140, 140}, 0x1.112p+15, 0x1.40ap+15},  // Denon
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Denon-K
    {-1, true, {true, true}, {103, 103}, {140, 140}, 0x1.112p+15, 0x1.40ap+15},  // Sharp
    {-1, false, {false, true}, {0, 110}, {0, 142}, 0x1.d4ap+14, 0x1.131p+15},  // Mitsubishi
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Mitsubishi-K
    {-1, true, {false, true}, {0, 204}, {0, 210}, 0x1.14b8p+15, 0x1.44d8p+15},  // Proton
    {-1, true, {true, true}, {197, 181}, {203, 188}, 0x1.112p+15, 0x1.40ap+15},  // DirecTV_P3
    {-1, false, {true, true}, {206, 206}, {212, 212}, 0x1.1628p+15, 0x1.4688p+15},  // G.I.Cable
    {-1, false, {false, true}, {0, 186}, {0, 192}, 0x1.a0ep+15, 0x1.e960000000001p+15},  // RCA
    {-1, false, {false, true}, {0, 186}, {0, 192}, 0x1.1628p+15, 0x1.4688p+15},  // RCA-38
    {-1, false, {true, true}, {224, 186}, {229, 192}, 0x1.a0ep+15, 0x1.e960000000001p+15},  // RCA(Old)
    {-1, false, {true, true}, {224, 186}, {229, 192}, 0x1.1628p+15, 0x1.4688p+15},  // RCA-38(Old)
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Fujitsu
    {-1, false, {false, true}, {0, 133}, {0, 151}, 0x1.1f8p+15, 0x1.518p+15},  // Zenith
    {-1, false, {false, true}, {0, 108}, {0, 141}, 0x1.112p+15, 0x1.40ap+15},  // Akai
    {-1, false, {false, true}, {0, 125}, {0, 147}, 0x1.02cp+15, 0x1.2fcp+15},  // Nokia32
    {-1, false, {false, true}, {0, 125}, {0, 147}, 0x1.02cp+15, 0x1.2fcp+15},  // Nokia
    {-1, false, {false, true}, {0, 142}, {0, 157}, 0x1.112p+15, 0x1.40ap+15},  // Velleman
    {-1, false, {true, true}, {84, 84}, {137, 137}, 0x1.112p+15, 0x1.40ap+15},  // XMP
    {-1, false, {true, true}, {84, 84}, {137, 137}, 0x1.112p+15, 0x1.40ap+15},  // XMP-1
    {-1, false, {true, true}, {84, 84}, {137, 137}, 0x1.112p+15, 0x1.40ap+15},  // XMP-2
    {-1, false, {false, true}, {0, 184}, {0, 191}, 0x1.07c8p+15, 0x1.35a8p+15},  // Emerson
    {-1, true, {false, true}, {0, 125}, {0, 169}, 0x1.1068p+15, 0x1.3fc8p+15},  // F12
    {-1, true, {true, true}, {132, 132}, {151, 151}, 0x1.b39p+14, 0x1.ff50000000001p+14},  // Blaupunkt
    {-1, false, {false, true}, {0, 131}, {0, 151}, 0x1.da6p+14, 0x1.167p+15},  // Thomson
    {-1, false, {true, true}, {124, 124}, {147, 147}, 0x1.9ep+15, 0x1.e600000000001p+15},  // Dish_Network
    {-1, false, {false, true}, {0, 0}, {0, 133}, 0x1.112p+15, 0x1.40ap+15},  // RECS80
    {-1, false, {false, true}, {0, 190}, {0, 197}, 0x1.14p+15, 0x1.44p+15},  // Samsung20
    {-1, false, {true, true}, {190, 190}, {197, 197}, 0x1.112p+15, 0x1.40ap+15},  // Samsung36
    {-1, false, {true, true}, {206, 206}, {211, 211}, 0x1.112p+15, 0x1.40ap+15},  // Kathrein
    {-1, false, {false, true}, {0, 181}, {0, 188}, 0x1.112p+15, 0x1.40ap+15},  // Konka
    {-1, false, {false, true}, {0, 183}, {0, 190}, 0x1.9ep+15, 0x1.e600000000001p+15},  // ScAtl-6
    {-1, false, {false, true}, {0, 146}, {0, 160}, 0x1.0098p+15, 0x1.2d38p+15},  // Grundig16
    {-1, true, {true, true}, {184, 184}, {191, 191}, 0x1.09fp+15, 0x1.383p+15},  // Teac-K
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // NEC
    {-1, false, {true, true}, {133, 133}, {152, 152}, 0x1.112p+15, 0x1.40ap+15},  // JVC{2}
    {-1, true, {false, true}, {0, 103}, {0, 140}, 0x1.112p+15, 0x1.40ap+15},  // Sharp{1}
    {-1, true, {false, true}, {0, 103}, {0, 140}, 0x1.112p+15, 0x1.40ap+15},  // Denon{1}
    {-1, true, {false, true}, {0, 103}, {0, 140}, 0x1.112p+15, 0x1.40ap+15},  // Denon{2}
    {-1, false, {true, true}, {207, 207}, {212, 212}, 0x1.112p+15, 0x1.40ap+15},  // Dgtec
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.14p+15, 0x1.44p+15},  // 48-NEC1
    {-1, false, {false, true}, {0, 207}, {0, 212}, 0x1.14p+15, 0x1.44p+15},  // 48-NEC2
    {-1, false, {false, true}, {0, 149}, {0, 176}, 0x1.02cp+15, 0x1.2fcp+15},  // StreamZap
    {-1, false, {false, true}, {0, 150}, {0, 169}, 0x1.94a8p+15, 0x1.db08000000001p+15},  // Sejin-1-56
    {-1, false, {false, true}, {0, 150}, {0, 169}, 0x1.16ep+15, 0x1.476p+15},  // Sejin-1-38
    {-1, false, {true, true}, {99, 99}, {139, 139}, 0x1.8ee8p+15, 0x1.d448000000001p+15},  // CanalSat
    {-1, false, {false, true}, {0, 125}, {0, 147}, 0x1.02cp+15, 0x1.2fcp+15},  // Nokia12
    {-1, true, {true, true}, {131, 131}, {151, 151}, 0x1.112p+15, 0x1.40ap+15},  // NRC16
    {-1, true, {true, true}, {131, 131}, {151, 151}, 0x1.112p+15, 0x1.40ap+15},  // NRC17
    {-1, false, {false, true}, {0, 139}, {0, 155}, 0x1.112p+15, 0x1.40ap+15},  // PaceMSS
    {-1, false, {false, true}, {0, 187}, {0, 194}, 0x1.112p+15, 0x1.40ap+15},  // Logitech
    {-1, false, {false, true}, {0, 182}, {0, 189}, 0x1.112p+15, 0x1.40ap+15},  // SharpDVD
    {-1, false, {false, true}, {0, 177}, {0, 185}, 0x1.928p+15, 0x1.d880000000001p+15},  // Zaptor-56
    {-1, false, {true, true}, {133, 133}, {152, 152}, 0x1.14p+15, 0x1.44p+15},  // Dishplayer
    {-1, false, {false, true}, {0, 193}, {0, 199}, 0x1.0c18p+15, 0x1.3ab8p+15},  // G.I.4DTV
    {-1, false, {false, true}, {0, 133}, {0, 151}, 0x1.1348p+15, 0x1.4328p+15},  // GXB
    {-1, false, {false, true}, {0, 124}, {0, 147}, 0x1.14p+15, 0x1.44p+15},  // Lumagen
    {-1, false, {false, true}, {0, 152}, {0, 164}, 0x1.112p+15, 0x1.40ap+15},  // Bose
    {-1, false, {false, true}, {0, 146}, {0, 160}, 0x1.b39p+14, 0x1.ff50000000001p+14},  // Grundig16-30
    {-1, true, {false, true}, {0, 103}, {0, 140}, 0x1.112p+15, 0x1.40ap+15},  // Sharp{2}
    {-1, false, {false, true}, {0, 131}, {0, 151}, 0x1.da6p+14, 0x1.167p+15},  // Thomson7
    {-1, false, {true, false}, {207, 0}, {212, 0}, 0x1.14p+15, 0x1.44p+15},  // 48-NEC
    {-1, false, {false, true}, {0, 149}, {0, 162}, 0x1.0098p+15, 0x1.2d38p+15},  // AdNotam
    {-1, false, {false, true}, {0, 206}, {0, 212}, 0x1.112p+15, 0x1.40ap+15},  // Aiwa2
    {-1, false, {true, true}, {206, 206}, {211, 211}, 0x1.09fp+15, 0x1.383p+15},  // Akord
    {-1, false, {true, true}, {191, 207}, {197, 212}, 0x1.14b8p+15, 0x1.44d8p+15},  // Amazon_Fan
    {-1, false, {true, true}, {170, 170}, {177, 177}, 0x1.0c18p+15, 0x1.3ab8p+15},  // Amino
    {-1, false, {true, true}, {170, 170}, {177, 177}, 0x1.928p+15, 0x1.d880000000001p+15},  // Amino-56
    {-1, true, {false, true}, {0, 204}, {0, 210}, 0x1.112p+15, 0x1.40ap+15},  // Anthem
    {-1, true, {false, true}, {0, 204}, {0, 210}, 0x1.112p+15, 0x1.40ap+15},  // Anthem_relaxed
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Archer
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // arctech
    {-1, false, {false, true}, {0, 122}, {0, 146}, 0x1.112p+15, 0x1.40ap+15},  // arctech-38
    {-1, true, {false, true}, {0, 204}, {0, 210}, 0x1.1f8p+15, 0x1.518p+15},  // Audiovox
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // B&O
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // B&O repeat
    {-1, false, {true, true}, {190, 190}, {197, 197}, 0x1.14b8p+15, 0x1.44d8p+15},  // Balboa
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Barco
    {-1, false, {false, true}, {0, 112}, {0, 177}, 0x1.112p+15, 0x1.40ap+15},  // Bryston
    {-1, false, {true, true}, {113, 113}, {143, 143}, 0x1.928p+15, 0x1.d880000000001p+15},  // CanalSatLD
    {-1, false, {true, false}, {137, 0}, {147, 0}, 0x1.da6p+14, 0x1.167p+15},  // Canon
    {-1, false, {true, true}, {185, 185}, {192, 192}, 0x1.112p+15, 0x1.40ap+15},  // Digivision
    {-1, false, {true, true}, {197, 137}, {203, 168}, 0x1.112p+15, 0x1.40ap+15},  // DirecTV_3FG
    {-1, true, {true, true}, {197, 181}, {203, 188}, 0x1.30bp+15, 0x1.405p+15},  // DirecTV_P0
    {-1, true, {true, true}, {197, 181}, {203, 188}, 0x1.30bp+15, 0x1.405p+15},  // DirecTV_P1
    {-1, true, {true, true}, {197, 181}, {203, 188}, 0x1.211p+15, 0x1.30bp+15},  // DirecTV_P2
    {-1, true, {true, true}, {197, 181}, {203, 188}, 0x1.b58p+15, 0x1.c52p+15},  // DirecTV_P4
    {-1, true, {true, true}, {197, 181}, {203, 188}, 0x1.b58p+15, 0x1.c52p+15},  // DirecTV_P5
    {-1, false, {true, true}, {174, 174}, {182, 182}, 0x1.112p+15, 0x1.40ap+15},  // Dyson
    {-1, false, {true, true}, {174, 174}, {182, 182}, 0x1.112p+15, 0x1.40ap+15},  // Dyson2
    {-1, false, {false, true}, {0, 174}, {0, 182}, 0x1.112p+15, 0x1.40ap+15},  // Dyson_relaxed
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Elan
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Elunevision
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // entone
    {-1, true, {false, true}, {0, 174}, {0, 182}, 0x1.14p+15, 0x1.44p+15},  // Epson
    {-1, false, {false, true}, {0, 181}, {0, 188}, 0x1.112p+15, 0x1.40ap+15},  // Eufy
    {-1, false, {true, false}, {125, 0}, {169, 0}, 0x1.1068p+15, 0x1.3fc8p+15},  // F12-0
    {-1, false, {false, true}, {0, 125}, {0, 169}, 0x1.1068p+15, 0x1.3fc8p+15},  // F12-1
    {-1, true, {false, true}, {0, 125}, {0, 169}, 0x1.1068p+15, 0x1.3fc8p+15},  // F12_relaxed
    {-1, true, {false, true}, {0, 125}, {0, 169}, 0x1.1068p+15, 0x1.3fc8p+15},  // F12x
    {-1, false, {false, true}, {0, 125}, {0, 169}, 0x1.1068p+15, 0x1.3fc8p+15},  // F32
    {-1, false, {false, true}, {0, 183}, {0, 190}, 0x1.14p+15, 0x1.44p+15},  // Fujitsu-128
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // Fujitsu-56
    {-1, false, {false, true}, {0, 183}, {0, 190}, 0x1.14p+15, 0x1.44p+15},  // Fujitsu_Aircon
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Fujitsu_Aircon_old
    {-1, false, {false, true}, {0, 193}, {0, 199}, 0x1.0c18p+15, 0x1.3ab8p+15},  // G.I.4DTV_relaxed
    {-1, false, {false, true}, {0, 193}, {0, 199}, 0x1.0c18p+15, 0x1.3ab8p+15},  // GI RG
    {-1, false, {true, true}, {185, 185}, {192, 192}, 0x1.112p+15, 0x1.40ap+15},  // GuangZhou
    {-1, false, {true, false}, {0, 0}, {255, 0}, 0x1.1129333333333p+15, 0x1.40aaccccccccdp+15},  // GwtS
    {-1, false, {true, true}, {113, 113}, {130, 130}, 0x1.928p+15, 0x1.d880000000001p+15},  // Humax 4Phase
    {-1, false, {false, true}, {0, 181}, {0, 188}, 0x1.112p+15, 0x1.40ap+15},  // InterVideo RC-201
    {-1, false, {false, true}, {0, 206}, {0, 212}, 0x1.112p+15, 0x1.40ap+15},  // IODATAn
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Jerrold
    {-1, true, {false, true}, {0, 184}, {0, 191}, 0x1.09fp+15, 0x1.383p+15},  // JVC-56
    {-1, false, {true, true}, {205, 133}, {211, 152}, 0x1.1068p+15, 0x1.3fc8p+15},  // JVC_squashed
    {-1, false, {false, true}, {0, 186}, {0, 189}, 0x1.09fp+15, 0x1.383p+15},  // Kaseikyo56
    {-1, false, {true, false}, {207, 0}, {213, 0}, 0x1.11d8p+15, 0x1.4178p+15},  // Keeprite
    {-1, false, {false, true}, {0, 0}, {0, 255}, 0x1.1f8p+15, 0x1.518p+15},  // Lutron
    {-1, false, {false, true}, {0, 133}, {0, 152}, 0x1.112p+15, 0x1.40ap+15},  // Matsui
    {-1, false, {false, true}, {0, 178}, {0, 188}, 0x1.112p+15, 0x1.40ap+15},  // MCIR-2-kbd
    {-1, false, {false, true}, {0, 178}, {0, 188}, 0x1.112p+15, 0x1.40ap+15},  // MCIR-2-mouse
    {-1, false, {false, true}, {0, 148}, {0, 161}, 0x1.1068p+15, 0x1.3fc8p+15},  // Metz19
    {-1, true, {true, false}, {207, 0}, {212, 0}, 0x1.14p+15, 0x1.44p+15},  // NEC-f16
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // NEC-Shirriff
    {-1, true, {true, false}, {207, 0}, {212, 0}, 0x1.14p+15, 0x1.44p+15},  // NEC-Shirriff-32
    {-1, true, {true, false}, {207, 0}, {212, 0}, 0x1.14p+15, 0x1.44p+15},  // NEC-Yamaha
    {-1, false, {true, false}, {190, 0}, {197, 0}, 0x1.14p+15, 0x1.44p+15},  // NECx
    {-1, false, {true, true}, {190, 190}, {197, 197}, 0x1.14p+15, 0x1.44p+15},  // NECx1-f16
    {-1, false, {false, true}, {0, 190}, {0, 197}, 0x1.14p+15, 0x1.44p+15},  // NECx2-f16
    {-1, false, {true, true}, {190, 113}, {197, 143}, 0x1.14p+15, 0x1.44p+15},  // NECx3
    {-1, false, {false, true}, {0, 135}, {0, 142}, 0x1.02cp+15, 0x1.2fcp+15},  // Nokia32_endframe
    {-1, false, {false, true}, {0, 110}, {0, 142}, 0x1.112p+15, 0x1.40ap+15},  // Nova Pace
    {-1, true, {true, true}, {131, 131}, {151, 151}, 0x1.ccp+14, 0x1.0ep+15},  // NRC16-32
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.1f8p+15, 0x1.518p+15},  // Ortek_NEClike
    {-1, false, {true, true}, {169, 169}, {178, 178}, 0x1.157p+15, 0x1.45bp+15},  // OrtekMCE
    {-1, false, {false, true}, {0, 169}, {0, 178}, 0x1.157p+15, 0x1.45bp+15},  // OrtekMCE_relaxed
    {-1, false, {true, false}, {166, 0}, {175, 0}, 0x1.14p+15, 0x1.44p+15},  // PCTV
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // pid-0001
    {-1, false, {false, true}, {0, 145}, {0, 167}, 0x1.20fp+15, 0x1.533p+15},  // pid-0003
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // pid-0004
    {-1, false, {false, true}, {0, 181}, {0, 188}, 0x1.3008p+15, 0x1.64e8p+15},  // pid-0083
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.3628p+15, 0x1.405p+15},  // Pioneer-2Part
    {-1, true, {false, true}, {0, 204}, {0, 210}, 0x1.2318p+15, 0x1.55b8p+15},  // Proton-40
    {-1, false, {false, true}, {0, 149}, {0, 176}, 0x1.99bp+15, 0x1.e0f0000000001p+15},  // RC5-7F-57
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6-M-16
    {-1, true, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6-M-24
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6-M-28
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6-M-32
    {-1, false, {false, true}, {0, 178}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // RC6-M-56
    {-1, false, {false, true}, {0, 0}, {0, 133}, 0x1.112p+15, 0x1.40ap+15},  // RECS80-0045
    {-1, false, {false, true}, {0, 57}, {0, 135}, 0x1.debp+14, 0x1.18f8p+15},  // RECS80-0068
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // RECS80-0090
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // Revox
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.112p+15, 0x1.40ap+15},  // Roku
    {-1, true, {true, true}, {207, 207}, {212, 212}, 0x1.112p+15, 0x1.40ap+15},  // Roku-8bit
    {-1, false, {false, true}, {0, 137}, {0, 171}, 0x1.0098p+15, 0x1.2d38p+15},  // Rs200
    {-1, false, {false, true}, {0, 123}, {0, 160}, 0x1.2140f5c28f5c3p+15, 0x1.538f0a3d70a3ep+15},  // RTI_Relay
    {-1, false, {false, false}, {0, 0}, {0, 0}, 0x1p+0, 0x0p+0},  // RTI_Relay_alt
    {-1, false, {false, true}, {0, 183}, {0, 190}, 0x1.14p+15, 0x1.44p+15},  // Sampo
    {-1, false, {false, true}, {0, 190}, {0, 197}, 0x1.14b8p+15, 0x1.44d8p+15},  // Samsung-SMT-G
    {-1, false, {true, true}, {103, 103}, {140, 140}, 0x1.112p+15, 0x1.40ap+15},  // Sharp_Old
    {-1, false, {false, true}, {0, 103}, {0, 140}, 0x1.112p+15, 0x1.40ap+15},  // Sharp_Old{1}
    {-1, false, {false, true}, {0, 103}, {0, 140}, 0x1.112p+15, 0x1.40ap+15},  // Sharp_Old{2}
    {-1, false, {true, false}, {175, 0}, {183, 0}, 0x1.16ep+15, 0x1.476p+15},  // SIM2
    {-1, false, {true, false}, {168, 0}, {177, 0}, 0x1.112p+15, 0x1.40ap+15},  // Solidtek16
    {-1, false, {false, true}, {0, 171}, {0, 179}, 0x1.0098p+15, 0x1.2d38p+15},  // Somfy
    {-1, false, {true, false}, {175, 0}, {183, 0}, 0x1.1f8p+15, 0x1.518p+15},  // SonyDSP
    {-1, false, {true, false}, {175, 0}, {183, 0}, 0x1.1f8p+15, 0x1.518p+15},  // SonyDSP_relaxed
    {-1, false, {false, true}, {0, 149}, {0, 176}, 0x1.99bp+15, 0x1.e0f0000000001p+15},  // StreamZap-57
    {-1, false, {false, true}, {0, 207}, {0, 212}, 0x1.112p+15, 0x1.40ap+15},  // Sunfire
    {-1, false, {true, false}, {182, 0}, {189, 0}, 0x1.129p+15, 0x1.425p+15},  // TCL_AC
    {-1, false, {false, true}, {0, 112}, {0, 143}, 0x1.112p+15, 0x1.40ap+15},  // TDC-38
    {-1, false, {false, true}, {0, 86}, {0, 137}, 0x1.94a8p+15, 0x1.db08000000001p+15},  // TDC-56
    {-1, false, {true, true}, {106, 106}, {133, 133}, 0x1.112p+15, 0x1.40ap+15},  // Velodyne
    {-1, false, {false, true}, {0, 116}, {0, 144}, 0x1.6af8p+15, 0x1.aa18p+15},  // Viewstar
    {-1, false, {true, false}, {144, 0}, {158, 0}, 0x1.112p+15, 0x1.40ap+15},  // Whynter
    {-1, false, {false, true}, {0, 187}, {0, 194}, 0x1.14p+15, 0x1.44p+15},  // X10-command
    {-1, false, {false, true}, {0, 187}, {0, 194}, 0x1.14p+15, 0x1.44p+15},  // X10-device
    {-1, false, {false, true}, {0, 187}, {0, 194}, 0x1.14p+15, 0x1.44p+15},  // X10-house
    {-1, false, {true, true}, {156, 187}, {194, 194}, 0x1.254p+15, 0x1.584p+15},  // X10.n
    {-1, false, {false, true}, {0, 152}, {0, 164}, 0x1.02cp+15, 0x1.2fcp+15},  // Xiaomi
    {-1, true, {true, true}, {106, 106}, {133, 133}, 0x1.112p+15, 0x1.40ap+15},  // XMPff
    {-1, true, {true, true}, {106, 106}, {133, 133}, 0x1.112p+15, 0x1.40ap+15},  // XMPff-1
    {-1, true, {true, true}, {106, 106}, {133, 133}, 0x1.112p+15, 0x1.40ap+15},  // XMPff-2
    {-1, false, {false, true}, {0, 177}, {0, 185}, 0x1.02cp+15, 0x1.2fcp+15},  // Zaptor-36
    {-1, false, {false, true}, {0, 133}, {0, 151}, 0x1.1f8p+15, 0x1.518p+15},  // Zenith5
    {-1, false, {false, true}, {0, 133}, {0, 151}, 0x1.1f8p+15, 0x1.518p+15},  // Zenith6
    {-1, false, {false, true}, {0, 133}, {0, 151}, 0x1.1f8p+15, 0x1.518p+15},  // Zenith7
    {-1, false, {false, true}, {0, 133}, {0, 151}, 0x1.1f8p+15, 0x1.518p+15},  // Zenith8
    {1, false, {true, true}, {205, 133}, {211, 152}, 0x1.1068p+15, 0x1.3fc8p+15},  // JVC
    {2, false, {false, true}, {0, 133}, {0, 152}, 0x1.1068p+15, 0x1.3fc8p+15},  // JVC{2}
    {3, true, {true, false}, {207, 0}, {212, 0}, 0x1.14p+15, 0x1.44p+15},  // NEC
    {7, true, {false, true}, {0, 207}, {0, 212}, 0x1.3628p+15, 0x1.482p+15},  // Pioneer
    {8, false, {false, true}, {0, 190}, {0, 197}, 0x1.1068p+15, 0x1.3fc8p+15},  // Samsung36
};
// clang-format on
