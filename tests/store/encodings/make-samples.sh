#!/usr/bin/env bash
# Makes the encoding samples of test_textencoding from the UTF-8 texts below with iconv. The
# names are made up, as real server files write them: a few records a line of each file, most of
# them ASCII. Run it again after changing a text, and commit what it writes.
set -euo pipefail
cd "$(dirname "$0")"

# sample NAME ENCODING: the UTF-8 text on standard input, written in ENCODING as NAME.txt.
sample() { iconv -f UTF-8 -t "$2" > "$1.txt"; }

# Japanese monster names with kana, kanji and the symbols that fool simple scores (←, ＠, ～, ①).
sample ja-symbols CP932 <<'TXT'
3001,SCORPEN,インベナム＠スコーピオン,12,340
3002,PORIMO,ポリモ←ヒール,5,60
3003,DROPIN,ドロピン～改,7,90
3004,LUNAFEL,ルナフェル①,9,120
3005,FABLET,ファブレット,4,48
3006,PIKKEL,ピッケル＠幼体,6,72
3007,KONDARU,コンダル,14,410
3008,WIRROW,ウィロウ←枯木,18,520
3009,RODAFU,ロダフロッグ,13,380
3010,SPOREN,スポレン～胞子,16,450
3011,ZENOKU,ゼノク,21,610
3012,MANDORA,マンドラ①根,24,700
TXT
# The same kind of file with a single symbol among the kana.
sample ja-one-symbol SHIFT_JIS <<'TXT'
3001,SCORPEN,スコーペン,12,340
3002,PORIMO,ポリモ,5,60
3003,DROPIN,ドロピン,7,90
3004,LUNAFEL,ルナフェル,9,120
3005,FABLET,ファブレット←,4,48
3006,PIKKEL,ピッケル,6,72
3007,KONDARU,コンダル,14,410
3008,WIRROW,ウィロウ,18,520
TXT
# A monster skill file as the servers ship it: two arrows in its skill names.
sample ja-skills SHIFT_JIS <<'TXT'
// 敵ID,名前@スキル名,状態,スキルID,レベル,確率,詠唱,ディレイ,中断,対象,条件,値
3001,インベナム＠スコーピオン,attack,176,1,500,0,5000,yes,target,always,
3001,インベナム＠スコーピオン,idle,197,1,2000,0,10000,yes,self,always,
3002,ポリモ←ヒール,attack,28,3,1000,1500,8000,yes,self,myhpltmaxrate,50
3003,ドロピン＠毒霧,chase,186,2,300,0,6000,no,target,always,
3004,ルナフェル←突進,attack,304,1,800,0,4000,yes,target,always,
3005,ファブレット＠眠り,idle,185,1,500,1000,7000,yes,target,always,
TXT
sample korean EUC-KR <<'TXT'
3001,PORIN,포린,1,50
3002,DUROPS,드롭스,3,60
3003,LUNATA,루나타,3,60
3004,PABREU,파브르,2,63
3005,PIKIN,피킨,3,70
3006,KONDOR,콘도르,5,92
3007,WILLO,윌로우,8,95
3008,RODAP,로다프로그,11,280
3009,SPOREO,스포어,12,310
3010,MANDRA,만드라고라,13,405
TXT
sample chinese-simplified GBK <<'TXT'
3001,BOLI,波利怪,1,50
3002,SHILAIM,史莱姆王,3,60
3003,HONGYAO,红色药水精,3,60
3004,LANYAO,蓝色药水精,2,63
3005,LVCAO,绿色草妖,3,70
3006,KULOU,骷髅战士,5,92
3007,HUANGJIN,黄金甲虫,8,95
3008,YUEYE,月夜猫妖,11,280
3009,SHOUREN,兽人战士,12,310
3010,XIAOMO,小恶魔,13,405
3011,MOFA,魔法书灵,15,450
3012,TIEKUANG,铁矿石怪,17,500
TXT
sample chinese-traditional BIG5 <<'TXT'
3001,BOLI,波利怪,1,50
3002,SHILAIM,史萊姆王,3,60
3003,HONGYAO,紅色藥水精,3,60
3004,LANYAO,藍色藥水精,2,63
3005,LVCAO,綠色草妖,3,70
3006,KULOU,骷髏戰士,5,92
3007,HUANGJIN,黃金甲蟲,8,95
3008,YUEYE,月夜貓妖,11,280
3009,SHOUREN,獸人戰士,12,310
3010,XIAOMO,小惡魔,13,405
3011,MOFA,魔法書靈,15,450
3012,TIEKUANG,鐵礦石怪,17,500
TXT
sample western CP1252 <<'TXT'
3001,KONIGIN,Königin der Sümpfe,12,340
3002,CAFE,Café Golem,5,60
3003,ARGER,Ärgerlicher Wicht,7,90
3004,SENOR,Señor Moosbart,9,120
3005,FACADE,Façade Mimic,4,48
3006,CREME,Crème Slime,6,72
3007,OEUVRE,Œuvre Wraith,14,410
TXT
# UTF-8 names beside Windows-1252 ones: each cell shows right on its own.
{ printf '3001,KONIGIN,Königin,12\n' | iconv -f UTF-8 -t CP1252; printf '3002,KONIGUTF,Königin,12\n3003,PLAIN,Plain,1\n'; } > mixed.txt
# One very short name in each encoding.
printf '3001,A,ポリ,1\n' | sample short-japanese SHIFT_JIS
printf '3001,A,포링,1\n' | sample short-korean EUC-KR
printf '3001,A,波利,1\n' | sample short-chinese GBK
printf '3001,A,café,1\n' | sample short-western CP1252
