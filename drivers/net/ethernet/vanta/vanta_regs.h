// Register map of the controller: sixteen byte registers at the I/O base,
// offset 0 the command register in every page.
#pragma once

#include <stdint.h>

namespace vanta {

// Command register values.
constexpr uint8_t cmd_stop = 0x21;           // stop, page 0
constexpr uint8_t cmd_start = 0x22;          // start, page 0
constexpr uint8_t cmd_transmit = 0x26;       // start and transmit, page 0
constexpr uint8_t cmd_page0 = 0x20;
constexpr uint8_t cmd_page1 = 0x60;
constexpr uint8_t cmd_page1_stopped = 0x61;
constexpr uint8_t cmd_transmitting = 0x04;  // read back while a frame is going out

// Offsets from the I/O base.
constexpr unsigned reg_command = 0;
// Page 0, written.
constexpr unsigned reg_page_start = 1;
constexpr unsigned reg_page_stop = 2;
constexpr unsigned reg_boundary = 3;
constexpr unsigned reg_tx_page = 4;
constexpr unsigned reg_tx_count_low = 5;
constexpr unsigned reg_tx_count_high = 6;
constexpr unsigned reg_isr = 7;
constexpr unsigned reg_remote_count_low = 10;
constexpr unsigned reg_remote_count_high = 11;
constexpr unsigned reg_rx_config = 12;
constexpr unsigned reg_tx_config = 13;
constexpr unsigned reg_data_config = 14;
constexpr unsigned reg_imr = 15;
// Page 0, read.
constexpr unsigned reg_tsr = 4;
constexpr unsigned reg_tally_frame = 13;
constexpr unsigned reg_tally_crc = 14;
constexpr unsigned reg_tally_missed = 15;
// Page 1.
constexpr unsigned reg_station = 1;  // six bytes
constexpr unsigned reg_current_page = 7;
constexpr unsigned reg_multicast = 8;  // eight bytes

// Interrupt status and mask bits.
constexpr uint8_t isr_rx = 0x01;
constexpr uint8_t isr_tx = 0x02;
constexpr uint8_t isr_rx_error = 0x04;
constexpr uint8_t isr_tx_error = 0x08;
constexpr uint8_t isr_overwrite = 0x10;
constexpr uint8_t isr_tally = 0x20;
constexpr uint8_t isr_dma_done = 0x40;
constexpr uint8_t isr_all = 0xff;
constexpr uint8_t imr_all = 0x3f;
constexpr uint8_t imr_none = 0x00;

// Transmit status bits.
constexpr uint8_t tsr_sent = 0x01;
constexpr uint8_t tsr_collided = 0x04;
constexpr uint8_t tsr_aborted = 0x08;
constexpr uint8_t tsr_carrier_lost = 0x10;
constexpr uint8_t tsr_underrun = 0x20;
constexpr uint8_t tsr_heartbeat = 0x40;
constexpr uint8_t tsr_window = 0x80;

// Receive configuration.
constexpr uint8_t rcr_monitor = 0x20;
constexpr uint8_t rcr_broadcast = 0x04;
constexpr uint8_t rcr_multicast = 0x0c;
constexpr uint8_t rcr_promiscuous = 0x1c;
// Transmit configuration.
constexpr uint8_t tcr_loopback = 0x02;
constexpr uint8_t tcr_normal = 0x00;
// Data configuration.
constexpr uint8_t dcr_byte = 0x48;
constexpr uint8_t dcr_word = 0x49;
constexpr uint8_t dcr_word_big_endian = 0x4b;

// Ring header status.
constexpr uint8_t rsr_intact_mask = 0x0f;
constexpr uint8_t rsr_intact = 0x01;
constexpr uint8_t rsr_fifo_overrun = 0x08;
constexpr uint8_t rsr_group = 0x20;

// Transmit buffers: two of six pages.
constexpr uint8_t tx_buffer_pages = 6;

}  // namespace vanta
